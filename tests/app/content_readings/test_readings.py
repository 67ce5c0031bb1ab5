"""The readings the Mandarin voice was given, and the rules that decide them.

The first case reads the syllables every packaged narration was voiced with (written beside the
audio by the generator): each phrase below was once misread by the dictionary step, and must
now be voiced as its pinyin says, wherever it occurs.
"""
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'content'))
import reading_check as rc  # noqa: E402

CORRECTED = [
    ('举着火炬', 'ju3 zhe5 huo3 ju4'),
    ('穿着色彩', 'chuan1 zhe5 se4 cai3'),
    ('驮着重物', 'tuo2 zhe5 zhong4 wu4'),
    ('长着', 'zhang3 zhe5'),
    ('长得', 'zhang3 de5'),
    ('跑得', 'pao3 de5'),
    ('张得', 'zhang1 de5'),
    ('翘得', 'qiao4 de5'),
    ('吃得', 'chi1 de5'),
    ('扇动得', 'shan1 dong4 de5'),
    ('拼接得', 'pin1 jie1 de5'),
    ('转一圈', 'zhuan4 yi4 quan1'),
    ('载着', 'zai4 zhe5'),
    ('系着', 'ji4 zhe5'),
    ('湖泊', 'hu2 po1'),
    ('首都是', 'shou3 du1 shi4'),
    ('乐手', 'yue4 shou3'),
    ('倒着', 'dao4 zhe5'),
    ('倒影', 'dao4 ying3'),
    ('被评为', 'bei4 ping2 wei2'),
    ('哪一只是', 'na3 yi4 zhi1 shi4'),
    ('睡一个长长的觉', 'shui4 yi2 ge4 chang2 chang2 de5 jiao4'),
    ('划着', 'hua2 zhe5'),
    ('喀什', 'ka1 shi2'),
    ('悠闲地', 'you1 xian2 de5'),
]


def voiced(rows, phrase):
    """The syllables of every occurrence of phrase in the voiced sentences."""
    out = []
    for r in rows:
        at = [k for k, c in enumerate(r['text']) if rc.is_han(c)]
        syl = dict(zip(at, r['pinyin'].split()))
        k = r['text'].find(phrase)
        while k >= 0:
            out.append((r['file'], ' '.join(syl[k + i] for i in range(len(phrase)))))
            k = r['text'].find(phrase, k + 1)
    return out


class CorrectedReadings(unittest.TestCase):
    def test_each_misread_phrase_is_voiced_as_reviewed(self):
        rows = rc.read_tsv(os.path.join(ROOT, 'content', 'src', 'speech_zh.tsv'))
        for phrase, pinyin in CORRECTED:
            with self.subTest(phrase=phrase):
                found = voiced(rows, phrase)
                self.assertTrue(found, f'{phrase} is in no narration')
                for file, got in found:
                    self.assertEqual(got, pinyin, file)
        # 长着 stood in several narrations; every one of them is corrected.
        self.assertGreaterEqual(len(voiced(rows, '长着')), 5)


def tables(phrases, poly=(('长', 'chang2 zhang3', 'phrase'), ('着', 'zhe5 zhuo2 zhao2', 'phrase'),
                          ('都', 'dou1 du1', 'phrase'), ('的', 'de5 di2 di4', 'context'))):
    return rc.Tables([{'char': c, 'readings': r, 'rule': u} for c, r, u in poly],
                     [{'phrase': p, 'pinyin': y} for p, y in phrases])


class Rules(unittest.TestCase):
    def test_an_uncovered_phrase_character_is_named_with_its_words(self):
        faults = tables([('条纹', 'tiao2 wen2')]).unreviewed('斑马', '斑马身上长着条纹，它的腿很长。')
        self.assertEqual(len(faults), 3)  # 长 twice, 着 once; 的 is decided by context
        self.assertIn('长 (chang2 zhang3) has no reviewed reading', faults[0])
        self.assertIn('add 上长 or 长着 to readings.tsv', faults[0])
        self.assertIn('斑马: ', faults[0])
        self.assertEqual(tables([('长着', 'zhang3 zhe5'), ('很长', 'hen3 chang2')])
                         .unreviewed('斑马', '斑马身上长着条纹，它的腿很长。'), [])

    def test_the_longest_phrase_decides_and_equal_ones_must_agree(self):
        t = tables([('首都', 'shou3 du1'), ('都是', 'dou1 shi4'), ('首都是', 'shou3 du1 shi4')])
        decided, conflicts = t.decide('首都是北京，人们都是好朋友。')
        self.assertEqual(conflicts, [])
        self.assertEqual(decided[1], 'du1')
        self.assertEqual(decided[8], 'dou1')
        _, conflicts = tables([('首都', 'shou3 du1'), ('都是', 'dou1 shi4')]).decide('首都是北京')
        self.assertEqual(len(conflicts), 1)
        self.assertIn('read 都 differently', conflicts[0])

    def test_malformed_phrases_are_faults(self):
        t = tables([('长着', 'zhang3'), ('长城', 'chang2 cheng'), ('长着', 'zhang4 zhe5'), ('长江', 'chang2 jiang1')])
        self.assertEqual(len(t.faults), 3)
        self.assertIn('no reading zhang4', t.faults[2])

    def test_voiced_syllables_must_follow_the_table(self):
        t = tables([('长着', 'zhang3 zhe5')])
        ok = {'file': 'a.mp3', 'text': '身上长着，角。', 'pinyin': 'shen1 shang4 zhang3 zhe5 jiao3'}
        self.assertEqual(rc.voiced_faults(t, [ok]), [])
        wrong = dict(ok, pinyin='shen1 shang4 chang2 zhe5 jiao3')
        self.assertIn('长 voiced chang2, reviewed zhang3', rc.voiced_faults(t, [wrong])[0])
        short = dict(ok, pinyin='shen1 shang4 zhang3 zhe5')
        self.assertIn('5 characters but 4 syllables', rc.voiced_faults(t, [short])[0])


if __name__ == '__main__':
    unittest.main()
