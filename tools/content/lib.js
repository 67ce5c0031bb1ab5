'use strict';
// Shared helpers of the content generators: paths, TSV reading, pinyin keys, sentence splitting
// and the speech form of Chinese text.
const fs = require('fs');
const path = require('path');
const { pinyin, polyphonic } = require('pinyin-pro');

const TOOLS = __dirname;
const ROOT = path.resolve(TOOLS, '..', '..');
const CONTENT = path.join(ROOT, 'content');
const SRC = path.join(CONTENT, 'src');
const WORK = path.join(TOOLS, '.work');

function readTsv(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.trim() !== '');
  const head = lines[0].split('\t');
  return lines.slice(1).map((l, i) => {
    const f = l.split('\t');
    if (f.length !== head.length) {
      throw new Error(`${path.basename(file)} line ${i + 2}: ${f.length} fields, expected ${head.length}`);
    }
    const o = {};
    head.forEach((h, k) => { o[h] = f[k]; });
    return o;
  });
}

function writeTsv(file, head, rows) {
  const out = [head.join('\t')].concat(rows.map((r) => head.map((h) => String(r[h] ?? '')).join('\t')));
  writeIfChanged(file, out.join('\n') + '\n');
}

// Outputs are rewritten only when their bytes change, so that timestamps stay useful for the
// incremental steps and a regeneration with unchanged sources leaves the tree untouched.
function writeIfChanged(file, data) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const buf = Buffer.isBuffer(data) ? data : Buffer.from(data, 'utf8');
  if (fs.existsSync(file) && fs.readFileSync(file).equals(buf)) return false;
  fs.writeFileSync(file, buf);
  return true;
}

// The key of a Chinese name: its toneless pinyin, lower case, letters and digits only.
function pinyinKey(s) {
  return pinyin(s, { toneType: 'none', type: 'array', nonZh: 'consecutive' })
    .join('')
    .toLowerCase()
    .replace(/ü/g, 'v')
    .replace(/[^a-z0-9]/g, '');
}

function splitZh(text) {
  const out = [];
  let cur = '';
  for (const ch of text) {
    cur += ch;
    if ('。！？'.includes(ch)) { out.push(cur); cur = ''; }
  }
  // A closing quote right after the stop belongs to the sentence before it.
  const merged = [];
  for (const s of (cur.trim() ? out.concat([cur]) : out)) {
    const m = s.match(/^([”」』]+)(.*)$/s);
    if (m && merged.length) { merged[merged.length - 1] += m[1]; if (m[2].trim()) merged.push(m[2]); } else merged.push(s);
  }
  return merged.map((s) => s.trim()).filter(Boolean);
}

function splitEn(text) {
  return text.split(/(?<=[.!?]["”]?)\s+(?=[A-Z"“])/).map((s) => s.trim()).filter(Boolean);
}

const DIGITS = '零一二三四五六七八九';
function numberToZh(n) {
  if (n === 0) return '零';
  const units = ['', '十', '百', '千'];
  const big = ['', '万', '亿'];
  let out = '';
  let group = 0;
  let needZero = false;
  while (n > 0) {
    const part = n % 10000;
    let s = '';
    let zero = false;
    for (let i = 0, p = part; i < 4; i++, p = Math.floor(p / 10)) {
      const d = p % 10;
      if (d === 0) { if (s) zero = true; continue; }
      s = DIGITS[d] + units[i] + (zero ? '零' : '') + s;
      zero = false;
    }
    if (part) out = s + big[group] + (needZero ? '零' : '') + out;
    needZero = part > 0 && part < 1000;
    n = Math.floor(n / 10000);
    group++;
  }
  return out.replace(/^一十/, '十');
}

// Words the Mandarin voice cannot read from the display text.
const SPEECH_ZH = [
  ['SpaceX', '太空探索公司'],
  ['字母S', '字母爱斯'],
];

// Reviewed readings. The dictionary step reads a polyphonic character from its neighbours by
// word matching, and a wrong match (举着火炬 read as 着火) makes the voice contradict the text a
// child follows. `polyphones.tsv` lists every character of the texts with several readings and
// how it is decided: `phrase` — each occurrence must lie inside a phrase of `readings.tsv`;
// `context` — its other readings are rare or differ only in a neutral tone, so the dictionary's
// reading in context stands. Both tables are data: new texts need new rows, never new code.
const POLYPHONES = path.join(SRC, 'polyphones.tsv');
const READINGS = path.join(SRC, 'readings.tsv');
const SYLLABLE = /^[a-z]+[1-5]$/;

function normSyllable(p) {
  return p.replace(/ü/g, 'v').replace(/^([a-z]+)0$/, '$15');
}

function isHan(ch) {
  return /\p{Script=Han}/u.test(ch);
}

function loadReadingTables() {
  const poly = new Map();
  for (const r of readTsv(POLYPHONES)) {
    if (r.rule !== 'phrase' && r.rule !== 'context') throw new Error(`polyphones.tsv: ${r.char}: rule ${r.rule}`);
    poly.set(r.char, { readings: r.readings.split(' '), rule: r.rule });
  }
  const bad = [];
  const phrases = readTsv(READINGS).map((r) => {
    const chars = [...r.phrase];
    const syl = r.pinyin.split(' ');
    if (syl.length !== chars.length || !syl.every((x) => SYLLABLE.test(x))) {
      bad.push(`${r.phrase}: "${r.pinyin}" is not one syllable per character`);
    }
    chars.forEach((ch, k) => {
      const p = poly.get(ch);
      if (p && !p.readings.includes(syl[k])) bad.push(`${r.phrase}: ${ch} has no reading ${syl[k]} in polyphones.tsv`);
    });
    return { phrase: r.phrase, chars, syl };
  });
  if (bad.length) throw new Error(`readings.tsv:\n  ${bad.join('\n  ')}`);
  return { poly, phrases };
}

let readingTables = null;

// The syllable of every Han character of s (null elsewhere), and the occurrences the tables do not
// decide: { syl, unreviewed: [{ at, char, suggestion }], conflicts: [text] }.
function zhReadings(s) {
  const { poly, phrases } = readingTables || (readingTables = loadReadingTables());
  const chars = [...s];
  const ctx = pinyin(s, { type: 'all', toneType: 'num' }).map((x) => (x.isZh ? normSyllable(x.pinyin) : null));
  if (ctx.length !== chars.length) throw new Error(`pinyin step lost characters of: ${s}`);
  // The longest phrase over a character decides it; equally long phrases must agree.
  const cover = chars.map(() => []);
  for (const p of phrases) {
    for (let i = 0; i + p.chars.length <= chars.length; i++) {
      if (p.chars.every((c, k) => chars[i + k] === c)) p.chars.forEach((c, k) => cover[i + k].push({ p, k }));
    }
  }
  const conflicts = [];
  const best = cover.map((list, at) => {
    if (!list.length) return null;
    const len = Math.max(...list.map((x) => x.p.chars.length));
    const top = list.filter((x) => x.p.chars.length === len);
    const syl = top[0].p.syl[top[0].k];
    const other = top.find((x) => x.p.syl[x.k] !== syl);
    if (other) conflicts.push(`${top[0].p.phrase} and ${other.p.phrase} read ${chars[at]} differently in ${s}`);
    return syl;
  });
  const unreviewed = [];
  const syl = chars.map((ch, k) => {
    if (best[k]) return best[k];
    if (!isHan(ch)) return null;
    const p = poly.get(ch);
    if (p && p.rule === 'phrase') {
      // A hint for the reviewer: the two words around it with the dictionary's guess.
      const words = [k - 1, k]
        .filter((a) => a >= 0 && a + 1 < chars.length && isHan(chars[a]) && isHan(chars[a + 1]))
        .map((a) => `${chars[a]}${chars[a + 1]}\t${ctx[a]} ${ctx[a + 1]}`);
      unreviewed.push({ at: k, char: ch, readings: p.readings, suggestion: words.join(' or ') || ch });
    } else if (!p) {
      const all = [...new Set(polyphonic(ch, { toneType: 'num', type: 'array' })[0].map(normSyllable))];
      if (all.length > 1) unreviewed.push({ at: k, char: ch, readings: null, suggestion: `${ch}\t${all.join(' ')}` });
    }
    return ctx[k];
  });
  return { syl, unreviewed, conflicts };
}

// Problems of one sentence's readings, as lines a reviewer can act on.
const zhProblems = [];

function zhSpeechPinyin(sentence, owner) {
  let s = sentence;
  for (const [a, b] of SPEECH_ZH) s = s.split(a).join(b);
  s = s.replace(/\d+/g, (m) => (m.length === 4 && /年/.test(s) ? [...m].map((d) => DIGITS[+d]).join('') : numberToZh(+m)));
  if (/[A-Za-z]/.test(s)) throw new Error(`Latin letters left in Chinese speech text: ${sentence}`);
  const r = zhReadings(s);
  const chars = [...s];
  for (const u of r.unreviewed) {
    const where = `${owner || '?'}: ${chars.slice(Math.max(0, u.at - 6), u.at + 7).join('')}`;
    zhProblems.push(u.readings
      ? `${u.char} (${u.readings.join(' ')}) has no reviewed reading in ${where}  [a row such as ${u.suggestion}, checked]`
      : `${u.char} has several readings and no row in polyphones.tsv: ${where}  [add ${u.suggestion}\tphrase or context]`);
  }
  for (const c of r.conflicts) zhProblems.push(`${owner || '?'}: ${c}`);
  const tokens = chars.map((ch, k) => (r.syl[k] ? r.syl[k] : ch));
  const speech = tokens
    .join(' ')
    .replace(/[，、；：]/g, ',')
    .replace(/[。！？]/g, '.')
    .replace(/[“”"《》（）()「」]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  return { text: s, syllables: r.syl.filter(Boolean).join(' '), speech };
}

function enSpeech(sentence) {
  return sentence.replace(/[“”]/g, '"');
}

module.exports = {
  ROOT, CONTENT, SRC, WORK, TOOLS, readTsv, writeTsv, writeIfChanged, pinyinKey, splitZh, splitEn,
  zhSpeechPinyin, zhReadings, zhProblems, enSpeech, numberToZh, isHan,
};
