package org.globeview.host;

/**
 * The host app's side of the globe view's bridge.
 *
 * <p>The host sets {@link #currentActivity} to its activity before the view starts; the view
 * calls that object's public {@code void vistar3DSendMessage(String)} with "SUCCESS" once the
 * globe is up and "BACK_VISTAR" when the user leaves. The host sends its messages with
 * {@link #SendMessage}, from any thread; the view queues them and hands each to the named
 * scene object's method between frames.
 *
 * <p>The native entry is registered by the view's library when it loads (RegisterNatives), so
 * this class may live in any package: the view is told its name in its settings.
 */
public final class GlobeViewPlayer {
    /** The host's activity; any object with a public vistar3DSendMessage(String). */
    public static Object currentActivity;

    private GlobeViewPlayer() {}

    private static native void nativeSendMessage(String objectName, String methodName, String message);

    /**
     * Sends one message, e.g. SendMessage("CrossPlatform", "ReceiveMsg",
     * "{\"ID\":1004,\"Data\":{\"EarthRotate\":true}}"). Null texts are sent as empty ones.
     */
    public static void SendMessage(String objectName, String methodName, String message) {
        nativeSendMessage(
                objectName == null ? "" : objectName,
                methodName == null ? "" : methodName,
                message == null ? "" : message);
    }
}
