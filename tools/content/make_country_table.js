'use strict';
// Builds content/src/countries.tsv: key, ISO 3166-1 numeric code, names, continent group and the
// capital's coordinates for every member state of the United Nations (content/src/un_members.tsv,
// which also holds the names). Every member needs its narration in content/src/text/countries.tsv,
// and no narration may name a country that is not a member. Continents come from countries-list;
// coordinates from the GeoNames city placemarks that Debian's marble-qt-data ships.
// Without marble-qt-data the committed table is kept as it is.
const fs = require('fs');
const path = require('path');
const iso = require('i18n-iso-countries');
const { countries } = require('countries-list');
const { SRC, readTsv, writeTsv, pinyinKey } = require('./lib');

const MARBLE = '/usr/share/marble/data/placemarks/cityplacemarks.cache';

const GROUPS = { AS: '亚洲', EU: '欧洲', AF: '非洲', NA: '北美洲', SA: '南美洲', OC: '大洋洲' };
const GROUP_ORDER = ['亚洲', '欧洲', '非洲', '北美洲', '南美洲', '大洋洲'];
// Where the continent is given differently in Chinese textbooks.
const GROUP = { RU: '欧洲', CY: '亚洲', TL: '亚洲' };
// Where the placemarks mark no capital, or an older one: the capital is looked up by its name
// among the country's other places.
const CAPITAL = { BI: 'Gitega', IL: 'Jerusalem' };

function readMarbleCapitals(file) {
  const b = fs.readFileSync(file);
  let o = 8; // magic and version
  const qs = () => {
    const n = b.readUInt32BE(o); o += 4;
    if (n === 0xffffffff) return null;
    const s = Buffer.from(b.subarray(o, o + n)).swap16().toString('utf16le'); o += n;
    return s;
  };
  const caps = {};
  const byName = {};
  while (o < b.length) {
    const name = qs();
    const lon = b.readDoubleBE(o); const lat = b.readDoubleBE(o + 8); o += 24;
    const role = qs(); qs(); const cc = qs(); qs();
    o += 16 + 3; // area, population, trailing flags
    const place = { name, lat: lat * 180 / Math.PI, lng: lon * 180 / Math.PI };
    if (role === 'PPLC') (caps[cc] = caps[cc] || []).push(place);
    if (role && role.startsWith('PPL')) ((byName[cc] = byName[cc] || {})[name] = byName[cc][name] || []).push(place);
  }
  for (const [cc, name] of Object.entries(CAPITAL)) caps[cc] = (byName[cc] || {})[name] || [];
  return caps;
}

function main() {
  const out = path.join(SRC, 'countries.tsv');
  if (!fs.existsSync(MARBLE)) {
    console.log(`make_country_table: ${MARBLE} not installed, keeping ${out}`);
    return;
  }
  const caps = readMarbleCapitals(MARBLE);
  const members = new Map(readTsv(path.join(SRC, 'un_members.tsv')).map((m) => [m.alpha2, m]));
  const texts = readTsv(path.join(SRC, 'text', 'countries.tsv'));
  const narrated = new Set(texts.map((t) => t.alpha2));
  const missing = [...members.keys()].filter((a2) => !narrated.has(a2));
  if (missing.length) throw new Error(`UN members without a narration: ${missing.join(' ')}`);
  // Rows follow the narrations' order, so the authored order sets the order within each group.
  const rows = texts.map((t) => {
    const a2 = t.alpha2;
    const m = members.get(a2);
    if (!m) throw new Error(`${a2} is not a member state of the United Nations`);
    const c = countries[a2];
    if (!c) throw new Error(`unknown country ${a2}`);
    if (iso.alpha2ToNumeric(a2) !== m.iso_numeric) throw new Error(`${a2}: numeric code ${m.iso_numeric} differs from the package's`);
    const nameZh = m.name_zh;
    const list = caps[a2] || [];
    if (list.length !== 1) throw new Error(`${a2}: ${list.length} capitals among the placemarks`);
    return {
      key: pinyinKey(nameZh),
      iso_numeric: iso.alpha2ToNumeric(a2),
      alpha2: a2,
      group: GROUP[a2] || GROUPS[c.continent],
      name_zh: nameZh,
      name_en: m.name_en,
      capital: list[0].name,
      lat: list[0].lat.toFixed(4),
      lng: list[0].lng.toFixed(4),
    };
  });
  rows.sort((x, y) => GROUP_ORDER.indexOf(x.group) - GROUP_ORDER.indexOf(y.group));
  const keys = new Set();
  for (const r of rows) {
    if (keys.has(r.key)) throw new Error(`duplicate country key ${r.key}`);
    keys.add(r.key);
  }
  writeTsv(out, ['key', 'iso_numeric', 'alpha2', 'group', 'name_zh', 'name_en', 'capital', 'lat', 'lng'], rows);
  console.log(`make_country_table: ${rows.length} countries`);
}

main();
