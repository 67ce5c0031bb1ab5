'use strict';
// Turns the authored texts under content/src into the five service documents, the category
// browser's local files, the lists of narrations and pictures the other generators work from,
// and the character-to-pinyin table.
//
//   node build_documents.js        documents (with durations, when narration has run)
//
// Output is deterministic: record order follows the sources, keys follow the record layout.
const fs = require('fs');
const path = require('path');
const { pinyin } = require('pinyin-pro');
const L = require('./lib');

const DOCS = path.join(L.CONTENT, 'documents');
const STREAMING = path.join(L.CONTENT, 'streaming');
const T = (f) => path.join(L.SRC, 'text', f);

// Keys of the close-up placement table; only these models appear in the 3D list.
const PLACED_MODELS = new Set(['MG_DGDS', 'YDNXY_WBHG', 'JT_XBYDFC', 'BX_LYRNLJDX', 'ZW_ZLL', 'FG_AFETT',
  'MG_HSDJNB', 'DG_BLDST', 'MG_TKZT', 'RB_MGWC', 'HN_SSASFCC', 'MLG_MLKSLC', 'DB_HLFT', 'XBY_SJT', 'AM_LYT',
  'TEQ_GLMLTBWG', 'FL_FLB', 'AEL_SPTLKDJT', 'MD_YGDJT', 'HG_SET', 'XJP_YSWGY']);

// Knowledge items that open a close-up model of their own.
const ITEM_MODELS = { 长征火箭: 'CZHJ', 热气球: 'RQQ' };

const KN_CATEGORIES = [
  { id: 1, name: '国家', music: 'music_country.mp3', color: '#8EC5FC' },
  { id: 2, name: '动物', music: 'music_animal.mp3', color: '#B8E994' },
  { id: 3, name: '人物', music: 'music_people.mp3', color: '#FAD390' },
  { id: 4, name: '交通与航天', music: 'music_vehicle.mp3', color: '#A4C8F0' },
  { id: 5, name: '风俗文化', music: 'music_culture.mp3', color: '#F8C291' },
];
const SC_CATEGORIES = [
  { id: 1, name: '自然奇观', music: 'music_scenic.mp3', color: '#A8E6CF' },
  { id: 2, name: '古迹遗址', music: 'music_scenic.mp3', color: '#F3D9A4' },
  { id: 3, name: '城市地标', music: 'music_scenic.mp3', color: '#C3CFE2' },
  { id: 4, name: '宫殿与庙宇', music: 'music_scenic.mp3', color: '#F5B7B1' },
];

function loadDurations() {
  const f = path.join(L.SRC, 'durations.tsv');
  const d = {};
  if (fs.existsSync(f)) for (const r of L.readTsv(f)) d[r.file] = parseFloat(r.seconds);
  return d;
}

const durations = loadDurations();
const narrations = []; // {file, lang, sentences, speech, kind}
const pictures = []; // {kind, name, emoji, color, anim, label}
const usedFiles = new Set();

function claim(file) {
  if (usedFiles.has(file)) throw new Error(`file name used twice: ${file}`);
  usedFiles.add(file);
  return file;
}

// What the Mandarin voice is given for each sentence, kept beside the audio so that the readings
// check can see the syllables every narration was spoken with.
const zhSpeechRows = [];

function narration(file, lang, text, kind, title) {
  const sentences = lang === 'zh' ? L.splitZh(text) : L.splitEn(text);
  const speech = sentences.map((s) => {
    if (lang !== 'zh') return L.enSpeech(s);
    const z = L.zhSpeechPinyin(s, file);
    zhSpeechRows.push({ file, text: z.text, pinyin: z.syllables });
    return z.speech;
  });
  narrations.push({ file: claim(file), lang, title: title || '', sentences, speech, kind, lrc: kind !== 'name' && kind !== 'route' });
  return sentences;
}

function seconds(file) {
  return Math.floor(durations[file] || 0);
}

// The fields every item record shares, in the declared order of the knowledge item record;
// callers reorder or drop fields for the other three records.
function itemFields(o) {
  const key = o.key;
  const zh = narration(`${key}_zh.mp3`, 'zh', o.text_zh, 'item', o.name_zh);
  narration(`${key}_en.mp3`, 'en', o.text_en, 'item', o.name_en);
  narration(`${key}_name_zh.mp3`, 'zh', o.name_zh, 'name');
  narration(`${key}_name_en.mp3`, 'en', o.name_en, 'name');
  claim(`${key}_zh.lrc`);
  claim(`${key}_en.lrc`);
  return {
    name: o.name_zh,
    explainId: o.explainId,
    coverImg: o.coverImg,
    type: o.type,
    earthShowImg: o.earthShowImg,
    isModel: o.model ? 1 : 0,
    modelImgUrl: o.model ? `${o.model}.png` : '',
    modelUrl: o.modelUrl !== undefined ? o.modelUrl : (o.model || ''),
    categoryName: o.categoryName,
    isSelected: 0,
    lat: o.lat,
    lng: o.lng,
    altitude: o.altitude,
    audioUrl: `${key}_zh.mp3`,
    duration: seconds(`${key}_zh.mp3`),
    audioText: zh,
    nameEn: o.name_en,
    nameAudio: `${key}_name_zh.mp3`,
    nameEnAudio: `${key}_name_en.mp3`,
    subtitleUrl: `${key}_zh.lrc`,
    audioEnUrl: `${key}_en.mp3`,
    durationEn: seconds(`${key}_en.mp3`),
    audioTextEn: o.text_en,
    subtitleEnUrl: `${key}_en.lrc`,
    backgroundMusic: o.music,
    isDynamicDiagram: o.animated ? 1 : 0,
    country: o.country,
    city: o.city,
  };
}

function pick(o, keys) {
  const r = {};
  for (const k of keys) r[k] = o[k];
  return r;
}

const ALLDATA_KEYS = ['name', 'explainId', 'coverImg', 'type', 'earthShowImg', 'isModel', 'modelImgUrl', 'modelUrl',
  'categoryName', 'isSelected', 'lat', 'lng', 'altitude', 'audioUrl', 'duration', 'audioText', 'nameEn', 'nameAudio',
  'nameEnAudio', 'subtitleUrl', 'audioEnUrl', 'durationEn', 'audioTextEn', 'subtitleEnUrl', 'backgroundMusic',
  'isDynamicDiagram', 'country', 'city'];
const COUNTRY_KEYS = ALLDATA_KEYS.slice(0, 11).concat(['altitude', 'lng']).concat(ALLDATA_KEYS.slice(13));
const MOON_KEYS = ALLDATA_KEYS.filter((k) => k !== 'city');

function envelope(content) {
  return { state: 200, message: 'success', content, success: true };
}

function writeJson(file, obj) {
  L.writeIfChanged(file, JSON.stringify(obj, null, 2) + '\n');
}

function buildCountries() {
  const meta = L.readTsv(path.join(L.SRC, 'countries.tsv'));
  const texts = Object.fromEntries(L.readTsv(T('countries.tsv')).map((r) => [r.alpha2, r]));
  const groups = [];
  meta.forEach((m, i) => {
    const t = texts[m.alpha2];
    if (!t) throw new Error(`no narration for ${m.alpha2}`);
    pictures.push({ kind: 'flag', name: m.key, alpha2: m.alpha2 });
    const rec = itemFields({
      key: m.key, name_zh: m.name_zh, name_en: m.name_en, text_zh: t.text_zh, text_en: t.text_en,
      explainId: 1001 + i, coverImg: `${m.key}.png`, earthShowImg: `${m.key}.png`, type: 0,
      modelUrl: m.key, categoryName: '国家', lat: m.lat, lng: m.lng, altitude: 0,
      music: KN_CATEGORIES[0].music, animated: false, country: m.name_zh, city: capitalZh(t.text_zh),
    });
    let g = groups.find((x) => x.countryCategory === m.group);
    if (!g) { g = { countryCategory: m.group, countryList: [] }; groups.push(g); }
    g.countryList.push(pick(rec, COUNTRY_KEYS));
  });
  return groups;
}

// The capital as the narration names it ("……首都是北京").
function capitalZh(text) {
  const m = text.match(/首都是([^，。、]+)/) || text.match(/行政首都是([^，。、]+)/);
  return m ? m[1] : '';
}

function buildItems(file, categories, firstId, type, speedNames) {
  const rows = L.readTsv(T(file));
  let id = firstId;
  return categories.map((c) => {
    const items = rows.filter((r) => r.category === c.name);
    return {
      cat: c,
      items: items.map((r) => {
        const key = L.pinyinKey(r.name_zh);
        const animated = speedNames.has(r.name_zh);
        const model = r.model || ITEM_MODELS[r.name_zh] || '';
        pictures.push({ kind: 'item', name: key, emoji: r.emoji, color: c.color, anim: r.anim, animated });
        return pick(itemFields({
          ...r, key, explainId: id++, coverImg: `${key}.png`, earthShowImg: `${key}_earth.png`, type,
          model, categoryName: c.name, altitude: parseInt(r.altitude, 10), music: c.music, animated,
        }), ALLDATA_KEYS);
      }),
    };
  });
}

function speedTableNames() {
  return new Set(L.readTsv(path.join(L.SRC, 'speed_names.tsv')).map((r) => r.name));
}

function build3D() {
  const rows = L.readTsv(T('models.tsv'));
  return rows.map((r, i) => {
    if (!PLACED_MODELS.has(r.modelUrl)) throw new Error(`3D list key ${r.modelUrl} has no placement`);
    const key = r.modelUrl.toLowerCase();
    pictures.push({ kind: 'model', name: r.modelUrl });
    const rec = itemFields({
      ...r, key, explainId: 4001 + i, coverImg: `${r.modelUrl}.png`, earthShowImg: `${r.modelUrl}.png`, type: 3,
      model: r.modelUrl, categoryName: '3D', altitude: '0', music: 'music_3d.mp3', animated: false,
    });
    return pick(rec, MOON_KEYS);
  });
}

function buildMoon() {
  const r = L.readTsv(T('moon.tsv'))[0];
  const key = L.pinyinKey(r.name_zh);
  pictures.push({ kind: 'item', name: key, emoji: r.emoji, color: '#2C3E70', anim: 'spin', animated: false });
  const rec = itemFields({
    ...r, key, explainId: 5001, coverImg: `${key}.png`, earthShowImg: `${key}_earth.png`, type: 4, model: '',
    categoryName: '月球', lat: '0', lng: '0', altitude: '0', music: 'music_moon.mp3', animated: false,
    country: '', city: '',
  });
  return pick(rec, MOON_KEYS);
}

function buildRoutes() {
  const src = JSON.parse(fs.readFileSync(T('routes.json'), 'utf8'));
  return src.routes.map((r) => {
    const audio = `${r.key}.mp3`;
    const text = narration(audio, 'zh', r.text, 'route', r.lineName);
    pictures.push({ kind: 'lineIcon', name: `line${r.id}_icon`, emoji: r.emoji, state: r.state });
    pictures.push({ kind: 'lineDetail', name: `line${r.id}_detail`, emoji: r.emoji });
    const ids = new Set();
    return {
      id: r.id,
      lineName: r.lineName,
      state: r.state,
      lineIcon: `line${r.id}_icon.png`,
      detailImg: `line${r.id}_detail.png`,
      audioUrl: audio,
      backgroundMusic: `music_route${r.id}.mp3`,
      duration: seconds(audio),
      intro: r.intro,
      audioText: text,
      allData: r.stops.map((s) => {
        if (ids.has(s.id)) throw new Error(`route ${r.id}: stop id ${s.id} twice`);
        ids.add(s.id);
        const f = `${r.key}_${s.id}.mp3`;
        const st = narration(f, 'zh', s.text, 'route', s.name);
        pictures.push({ kind: 'stop', name: `line${r.id}_stop${s.id}`, emoji: s.emoji, label: s.name });
        return {
          id: s.id,
          name: s.name,
          earthShowImg: `line${r.id}_stop${s.id}_marker.png`,
          detailImg: `line${r.id}_stop${s.id}.png`,
          audioUrl: f,
          duration: seconds(f),
          audioText: st,
        };
      }),
    };
  });
}

// The category browser's record: the fifteen fields its files carry.
const BROWSER_KEYS = ['name', 'explainId', 'coverImg', 'type', 'earthShowImg', 'isModel', 'modelImgUrl', 'modelUrl',
  'categoryName', 'isSelected', 'lat', 'lng', 'audioUrl', 'duration', 'audioText'];

function browserFiles(countryGroups, kn, sc, models) {
  const scBy = (n) => sc.find((c) => c.cat.name === n).items;
  const knBy = (n) => kn.find((c) => c.cat.name === n).items;
  const byName = (names) => names.map((n) => {
    const all = sc.flatMap((c) => c.items).concat(kn.flatMap((c) => c.items));
    const r = all.find((x) => x.name === n);
    if (!r) throw new Error(`browser list names unknown place ${n}`);
    return r;
  });
  const lists = {
    0: byName(['长城', '故宫', '埃菲尔铁塔', '吉萨金字塔', '尼亚加拉瀑布', '悉尼歌剧院', '马丘比丘', '泰姬陵', '富士山', '大熊猫']),
    2: byName(['科罗拉多大峡谷', '大堡礁', '桂林山水', '伊瓜苏瀑布', '乞力马扎罗山']),
    3: byName(['科罗拉多大峡谷', '大堡礁', '桂林山水', '伊瓜苏瀑布', '乞力马扎罗山']),
    4: knBy('动物'),
    5: byName(['兵马俑', '故宫', '雅典卫城']),
    6: scBy('城市地标'),
    7: byName(['吴哥窟', '圣家堂', '圣瓦西里大教堂', '布达拉宫']),
    8: byName(['大堡礁', '桂林山水', '富士山']),
    9: byName(['新天鹅堡', '马丘比丘', '巨石阵']),
    10: byName(['华盛顿纪念碑', '泰姬陵', '吉萨金字塔']),
    11: [],
    12: scBy('自然奇观'),
  };
  const out = {};
  for (const [n, items] of Object.entries(lists)) {
    out[`getExploreContentByCategoey_${n}.json`] = envelope({
      EarthExplainList: items.map((r) => pick(r, BROWSER_KEYS)), hasMore: 0,
    });
  }
  out['getExploreContentByCategoey_1.json'] = envelope({
    Countrys: countryGroups.map((g) => ({
      countryCategory: g.countryCategory, countryList: g.countryList.map((c) => pick(c, BROWSER_KEYS)),
    })),
  });
  out['getAll3DExploreList.json'] = envelope({
    EarthExplainList: models.map((r) => pick(r, BROWSER_KEYS)), hasMore: 0,
  });
  return out;
}

// Every CJK unified ideograph with its most common reading, tone as a digit; the category
// browser sorts by the initials and the tools use it to check keys.
function pinyinTable() {
  const lines = ['char\tpinyin'];
  for (let cp = 0x4e00; cp <= 0x9fff; cp++) {
    const ch = String.fromCodePoint(cp);
    const p = pinyin(ch, { toneType: 'num', type: 'array' })[0];
    if (p && p !== ch && /^[a-zü]+[0-5]$/.test(p)) lines.push(`${ch}\t${p.replace(/0$/, '5')}`);
  }
  return lines.join('\n') + '\n';
}

function main() {
  const speed = speedTableNames();
  const countryGroups = buildCountries();
  const kn = buildItems('knowledge.tsv', KN_CATEGORIES.slice(1), 2001, 2, speed);
  const sc = buildItems('scenic.tsv', SC_CATEGORIES, 3001, 1, speed);
  const models = build3D();
  const moon = buildMoon();
  const routes = buildRoutes();
  if (L.zhProblems.length) {
    const lines = [...new Set(L.zhProblems)];
    console.error(`build_documents: ${lines.length} Chinese readings are not reviewed. Add the phrase with its ` +
      'pinyin to content/src/readings.tsv (or the character to content/src/polyphones.tsv), then run again:');
    for (const l of lines) console.error(`  ${l}`);
    process.exit(1);
  }

  for (const c of KN_CATEGORIES) pictures.push({ kind: 'category', name: `${c.name}@2x`, label: c.name, color: c.color });
  for (const c of SC_CATEGORIES) pictures.push({ kind: 'category', name: `sc_${L.pinyinKey(c.name)}`, label: c.name, color: c.color });

  const missing = [...speed].filter((n) => !kn.some((c) => c.items.some((i) => i.name === n))
    && !sc.some((c) => c.items.some((i) => i.name === n)));
  if (missing.length) throw new Error(`speed table names without an item: ${missing.join(' ')}`);

  const knowledge = envelope([
    { id: KN_CATEGORIES[0].id, categoryName: KN_CATEGORIES[0].name, icon: '国家@2x.png', allCountryData: countryGroups, allData: [] },
  ].concat(kn.map((c) => ({ id: c.cat.id, categoryName: c.cat.name, icon: `${c.cat.name}@2x.png`, allCountryData: [], allData: c.items }))));
  const scenic = envelope(sc.map((c) => ({
    id: c.cat.id, categoryName: c.cat.name, icon: `sc_${L.pinyinKey(c.cat.name)}.png`, allCountryData: [], allData: c.items,
  })));

  writeJson(path.join(DOCS, 'knowledge.json'), knowledge);
  writeJson(path.join(DOCS, 'scenic.json'), scenic);
  writeJson(path.join(DOCS, '3d.json'), envelope(models));
  writeJson(path.join(DOCS, 'moon.json'), { state: 200, message: 'success', success: true, ...moon });
  writeJson(path.join(DOCS, 'routes.json'), envelope(routes));
  for (const [f, doc] of Object.entries(browserFiles(countryGroups, kn, sc, models))) writeJson(path.join(STREAMING, f), doc);

  fs.mkdirSync(L.WORK, { recursive: true });
  writeJson(path.join(L.WORK, 'narrations.json'), narrations);
  L.writeTsv(path.join(L.SRC, 'speech_zh.tsv'), ['file', 'text', 'pinyin'], zhSpeechRows);
  writeJson(path.join(L.WORK, 'pictures.json'), pictures);
  writeJson(path.join(L.WORK, 'routes_src.json'), JSON.parse(fs.readFileSync(T('routes.json'), 'utf8')));
  L.writeIfChanged(path.join(L.CONTENT, 'pinyin', 'hanzi_pinyin.tsv'), pinyinTable());

  const nItems = kn.reduce((a, c) => a + c.items.length, 0);
  const nSc = sc.reduce((a, c) => a + c.items.length, 0);
  const nCountries = countryGroups.reduce((a, g) => a + g.countryList.length, 0);
  console.log(`build_documents: ${nCountries} countries, ${nItems} knowledge items, ${nSc} scenic spots, ` +
    `${models.length} 3D entries, ${routes.length} routes, ${narrations.length} narrations`);
}

main();
