'use strict';
// Shared helpers of the content generators: paths, TSV reading, pinyin keys, sentence splitting
// and the speech form of Chinese text.
const fs = require('fs');
const path = require('path');
const { pinyin } = require('pinyin-pro');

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

function zhSpeechPinyin(sentence) {
  let s = sentence;
  for (const [a, b] of SPEECH_ZH) s = s.split(a).join(b);
  s = s.replace(/\d+/g, (m) => (m.length === 4 && /年/.test(s) ? [...m].map((d) => DIGITS[+d]).join('') : numberToZh(+m)));
  if (/[A-Za-z]/.test(s)) throw new Error(`Latin letters left in Chinese speech text: ${sentence}`);
  const syl = pinyin(s, { toneType: 'num', type: 'array', nonZh: 'consecutive' });
  return syl
    .map((p) => p.replace(/ü/g, 'v').replace(/^([a-z]+)0$/, '$15'))
    .join(' ')
    .replace(/[，、；：]/g, ',')
    .replace(/[。！？]/g, '.')
    .replace(/[“”"《》（）()「」]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

function enSpeech(sentence) {
  return sentence.replace(/[“”]/g, '"');
}

module.exports = {
  ROOT, CONTENT, SRC, WORK, TOOLS, readTsv, writeTsv, writeIfChanged, pinyinKey, splitZh, splitEn,
  zhSpeechPinyin, enSpeech, numberToZh,
};
