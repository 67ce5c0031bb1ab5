import java.util.ArrayList;
import java.util.List;
import org.globeview.host.GlobeViewPlayer;

/** The test's host activity: keeps the view's words, can throw, sends from two threads. */
public class TestActivity {
    public static final List<String> words = new ArrayList<>();
    public static volatile boolean throwNext = false;
    private static Thread[] senders = new Thread[0];

    public synchronized void vistar3DSendMessage(String word) {
        if (throwNext) {
            throwNext = false;
            throw new IllegalStateException("host fell over");
        }
        words.add(word);
    }

    public static void setThrowNext() { throwNext = true; }
    /** A fresh activity, with no words heard yet. */
    public static void install() {
        words.clear();
        GlobeViewPlayer.currentActivity = new TestActivity();
    }
    public static void installPlainObject() { GlobeViewPlayer.currentActivity = new Object(); }
    public static void uninstall() { GlobeViewPlayer.currentActivity = null; }
    public static String wordsText() { return String.join(",", words); }

    /** Two host threads, each sending `count` click-sound switches tagged with its name. */
    public static void sendFromTwoThreads(final int count) {
        senders = new Thread[2];
        for (int t = 0; t < 2; ++t) {
            final int h = t;
            senders[t] = new Thread(() -> {
                for (int i = 0; i < count; ++i)
                    GlobeViewPlayer.SendMessage("CrossPlatform", "ReceiveMsg",
                            "{\"ID\":1003,\"Data\":{\"sound\":" + (i % 2 == 1) + "},\"from\":\"j" + h + "-" + i + "\"}");
            });
            senders[t].start();
        }
    }

    public static boolean sendersDone() {
        for (Thread t : senders) if (t.isAlive()) return false;
        return true;
    }

    /** Every kind once, with the token and a non-BMP character, from one host thread. */
    public static void sendEveryKind() {
        GlobeViewPlayer.SendMessage("CrossPlatform", "ReceiveMsg", "{\"ID\":1001,\"Data\":{\"token\":\"jvm-token-\uD83C\uDF0D\"}}");
        GlobeViewPlayer.SendMessage("CrossPlatform", "ReceiveMsg", "{\"ID\":\"1002\",\"Data\":{\"bgm\":false}}");
        GlobeViewPlayer.SendMessage("CrossPlatform", "ReceiveMsg", "{\"ID\":1004,\"Data\":{\"EarthRotate\":\"True\"}}");
        GlobeViewPlayer.SendMessage("CrossPlatform", "ReceiveMsg", "{\"ID\":1006}");
        GlobeViewPlayer.SendMessage("CrossPlatform", "ReceiveMsg", "not json");
    }
}
