#!/usr/bin/env node
// Builds, for every country key of content/src/countries.tsv, the country's shape on the globe
// (content/outlines/<key>.glb) and its highlight overlay (content/pictures/countrytex/<key>.png)
// from the Natural Earth 1:50m country polygons of world-atlas.
//
// Shapes: the polygons are triangulated in longitude/latitude, split until no edge spans more
// than MAX_EDGE_DEG of arc, and lifted onto the sphere of radius SHAPE_RADIUS in the globe frame
// (Y north, longitude 0 on +X, +90 on +Z): p = r (cos lat cos lng, sin lat, cos lat sin lng).
// Overlays: equirectangular palette pictures with transparency, column 0 at longitude -180,
// row 0 at latitude +90.
//
// Outputs are written only when their bytes change, and the whole step is skipped when the
// inputs (this script, the country table, the polygon data, the lock file) hash as last time.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import earcut from 'earcut';
import * as topojson from 'topojson-client';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, '..', '..');
const TABLE = path.join(ROOT, 'content', 'src', 'countries.tsv');
const ATLAS = path.join(HERE, 'node_modules', 'world-atlas', 'countries-50m.json');
// The 1:10m countries of the same Natural Earth release, only for a member state too small for
// the 1:50m set (Tuvalu's atolls).
const ATLAS_FINE = path.join(HERE, 'node_modules', 'world-atlas', 'countries-10m.json');
const OUT_SHAPES = path.join(ROOT, 'content', 'outlines');
const OUT_TEX = path.join(ROOT, 'content', 'pictures', 'countrytex');
const STAMP = path.join(HERE, '.work', 'inputs.sha256');

const SHAPE_RADIUS = 10.02; // above the globe (10) so the shape wins the depth test and the ray cast
const ANCHOR_RADIUS = 10; // the shape object's position: a point of the globe frame on the surface
const MAX_EDGE_DEG = 2; // a flat triangle of this size sags about 0.002 below its sphere
const TEX_W = 2048;
const TEX_H = 1024;
const FILL = [0xff, 0xd5, 0x4a]; // warm yellow
const FILL_ALPHA = 0.6;
const BORDER = [0xff, 0xf4, 0xb8]; // brighter rim
const BORDER_ALPHA = 0.95;
const BORDER_HALF_WIDTH = 1.0; // pixels on each side of the boundary line
const LEVELS = 16; // fill and border coverage each quantised to 16 steps: a 256-colour palette

// Where world-atlas draws a country differently from the country a child should see.
// - China's special administrative regions and Taiwan are separate features in Natural Earth; the
//   view is made for Chinese-speaking children and shows them as part of China.
// - Every feature with a country's code belongs to it (Australia's second one is the Ashmore and
//   Cartier Islands).
// - Northern Ireland is a shape of its own ("beiaierlan"), which the globe's tap handler maps back
//   to the United Kingdom; the United Kingdom's overlay keeps it.
const EXTRA_IDS = { zhongguo: ['344', '446', '158'] };
const SPLITS = [
  {
    from: 'yingguo',
    key: 'beiaierlan',
    anchor: { lat: 54.5973, lng: -5.9301 }, // Belfast
    // The part of the island of Ireland that belongs to the United Kingdom.
    box: { lngMin: -8.3, lngMax: -5.3, latMin: 53.9, latMax: 55.4 },
  },
];

function readTable() {
  const lines = fs.readFileSync(TABLE, 'utf8').split('\n').filter((l) => l.trim() !== '');
  const head = lines[0].split('\t');
  const col = (n) => head.indexOf(n);
  return lines.slice(1).map((l) => {
    const f = l.split('\t');
    return { key: f[col('key')], iso: f[col('iso_numeric')], lat: Number(f[col('lat')]), lng: Number(f[col('lng')]) };
  });
}

function inputsDigest() {
  const h = crypto.createHash('sha256');
  for (const p of [fileURLToPath(import.meta.url), TABLE, ATLAS, ATLAS_FINE, path.join(HERE, 'package-lock.json')]) {
    h.update(fs.readFileSync(p));
  }
  return h.digest('hex');
}

// ---------------------------------------------------------------------------------------------
// Polygons

// Rings without the closing duplicate and without repeated points (quantised data has some).
function cleanRing(ring) {
  const out = [];
  for (const [x, y] of ring) {
    const last = out[out.length - 1];
    if (!last || last[0] !== x || last[1] !== y) out.push([x, y]);
  }
  while (out.length > 1 && out[0][0] === out[out.length - 1][0] && out[0][1] === out[out.length - 1][1]) out.pop();
  return out;
}

// A polygon that crosses the antimeridian (Russia's Chukotka, Fiji) jumps from +180 to -180 inside
// a ring. Such a polygon is moved to longitudes 0..360 so that it is one piece in the plane; the
// sphere does not mind longitudes past 180 and the overlay draws it a second time shifted by 360.
function unwrapPolygon(rings) {
  const crosses = rings.some((r) => r.some((p, i) => i > 0 && Math.abs(p[0] - r[i - 1][0]) > 180));
  if (!crosses) return rings;
  return rings.map((r) => r.map(([x, y]) => [x < 0 ? x + 360 : x, y]));
}

// The polygons of a set of world-atlas geometries, merged so that a border between two of them
// (China and Hong Kong) disappears.
function polygonsOf(topo, geometries) {
  const merged = topojson.merge(topo, geometries);
  return merged.coordinates
    .map((rings) => unwrapPolygon(rings.map(cleanRing).filter((r) => r.length >= 3)))
    .filter((rings) => rings.length > 0 && rings[0].length >= 3);
}

function inBox(rings, b) {
  return rings[0].every(([x, y]) => x >= b.lngMin && x <= b.lngMax && y >= b.latMin && y <= b.latMax);
}

// ---------------------------------------------------------------------------------------------
// Shapes

const RAD = Math.PI / 180;

function unit(lng, lat) {
  const l = lng * RAD;
  const p = lat * RAD;
  return [Math.cos(p) * Math.cos(l), Math.sin(p), Math.cos(p) * Math.sin(l)];
}

function arcDeg(a, b) {
  const u = unit(a[0], a[1]);
  const v = unit(b[0], b[1]);
  const d = Math.min(1, Math.max(-1, u[0] * v[0] + u[1] * v[1] + u[2] * v[2]));
  return Math.acos(d) / RAD;
}

// Adds points along every ring edge longer than the limit, straight in longitude/latitude, which is
// how the overlay draws the same edge.
function densifyRing(ring) {
  const out = [];
  for (let i = 0; i < ring.length; i++) {
    const a = ring[i];
    const b = ring[(i + 1) % ring.length];
    out.push(a);
    const n = Math.ceil(arcDeg(a, b) / MAX_EDGE_DEG);
    for (let k = 1; k < n; k++) out.push([a[0] + ((b[0] - a[0]) * k) / n, a[1] + ((b[1] - a[1]) * k) / n]);
  }
  return out;
}

// Triangulates one polygon (outer ring and holes) in longitude/latitude and splits every edge
// longer than the limit at its middle. An edge is split by both triangles that share it, at the
// same new point, so the result has no cracks.
function triangulate(rings) {
  const pts = [];
  const holes = [];
  const flat = [];
  rings.map(densifyRing).forEach((r, i) => {
    if (i > 0) holes.push(pts.length);
    for (const p of r) {
      pts.push(p);
      flat.push(p[0], p[1]);
    }
  });
  const idx = earcut(flat, holes, 2);
  const mids = new Map();
  const mid = (a, b) => {
    const k = a < b ? `${a},${b}` : `${b},${a}`;
    let m = mids.get(k);
    if (m === undefined) {
      m = pts.length;
      pts.push([(pts[a][0] + pts[b][0]) / 2, (pts[a][1] + pts[b][1]) / 2]);
      mids.set(k, m);
    }
    return m;
  };
  const tris = [];
  const stack = [];
  for (let i = idx.length - 3; i >= 0; i -= 3) stack.push([idx[i], idx[i + 1], idx[i + 2]]);
  while (stack.length) {
    const t = stack.pop();
    const len = [arcDeg(pts[t[0]], pts[t[1]]), arcDeg(pts[t[1]], pts[t[2]]), arcDeg(pts[t[2]], pts[t[0]])];
    let e = 0;
    if (len[1] > len[e]) e = 1;
    if (len[2] > len[e]) e = 2;
    if (len[e] <= MAX_EDGE_DEG) {
      tris.push(t);
      continue;
    }
    const a = t[e];
    const b = t[(e + 1) % 3];
    const c = t[(e + 2) % 3];
    const m = mid(a, b);
    stack.push([m, b, c], [a, m, c]);
  }
  return { pts, tris };
}

function f32(x) {
  return Math.fround(x);
}

// One mesh from all polygons: positions and normals as 32-bit floats, triangles wound so that
// cross(b - a, c - a) points away from the globe's centre (as the content's other models do).
function buildMesh(polygons) {
  const pos = [];
  const nor = [];
  const ind = [];
  for (const rings of polygons) {
    const { pts, tris } = triangulate(rings);
    const base = pos.length / 3;
    const used = new Int32Array(pts.length).fill(-1);
    let next = base;
    const vtx = (i) => {
      if (used[i] < 0) {
        const u = unit(pts[i][0], pts[i][1]);
        pos.push(f32(u[0] * SHAPE_RADIUS), f32(u[1] * SHAPE_RADIUS), f32(u[2] * SHAPE_RADIUS));
        nor.push(f32(u[0]), f32(u[1]), f32(u[2]));
        used[i] = next++;
      }
      return used[i];
    };
    // Orientation is judged on the 32-bit positions the file holds, so that a sliver cannot
    // turn over in rounding; slivers with next to no area are left out.
    const at = (i) => unit(pts[i][0], pts[i][1]).map((v) => f32(v * SHAPE_RADIUS));
    for (const [a, b, c] of tris) {
      const A = at(a);
      const B = at(b);
      const C = at(c);
      const e1 = [B[0] - A[0], B[1] - A[1], B[2] - A[2]];
      const e2 = [C[0] - A[0], C[1] - A[1], C[2] - A[2]];
      const n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]];
      const out = n[0] * (A[0] + B[0] + C[0]) + n[1] * (A[1] + B[1] + C[1]) + n[2] * (A[2] + B[2] + C[2]);
      if (Math.abs(out) < 1e-5) continue;
      const ia = vtx(a);
      const ib = vtx(b);
      const ic = vtx(c);
      if (out > 0) ind.push(ia, ib, ic);
      else ind.push(ia, ic, ib);
    }
  }
  return { pos, nor, ind };
}

function pad4(buf, byte) {
  const n = (4 - (buf.length % 4)) % 4;
  return n ? Buffer.concat([buf, Buffer.alloc(n, byte)]) : buf;
}

function glb(key, mesh, anchor) {
  const count = mesh.pos.length / 3;
  const wide = count > 65535;
  const posBuf = Buffer.from(new Float32Array(mesh.pos).buffer);
  const norBuf = Buffer.from(new Float32Array(mesh.nor).buffer);
  const indBuf = pad4(Buffer.from((wide ? new Uint32Array(mesh.ind) : new Uint16Array(mesh.ind)).buffer), 0);
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < mesh.pos.length; i += 3) {
    for (let k = 0; k < 3; k++) {
      min[k] = Math.min(min[k], mesh.pos[i + k]);
      max[k] = Math.max(max[k], mesh.pos[i + k]);
    }
  }
  const bin = Buffer.concat([posBuf, norBuf, indBuf]);
  const a = anchor.map((v) => f32(v));
  const json = {
    asset: { version: '2.0', generator: 'globe-view tools/outlines' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ name: key, mesh: 0, extras: { anchor: a } }],
    meshes: [{ name: key, primitives: [{ attributes: { POSITION: 0, NORMAL: 1 }, indices: 2, mode: 4 }] }],
    accessors: [
      { bufferView: 0, componentType: 5126, count, type: 'VEC3', min, max },
      { bufferView: 1, componentType: 5126, count, type: 'VEC3' },
      { bufferView: 2, componentType: wide ? 5125 : 5123, count: mesh.ind.length, type: 'SCALAR' },
    ],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: posBuf.length, target: 34962 },
      { buffer: 0, byteOffset: posBuf.length, byteLength: norBuf.length, target: 34962 },
      { buffer: 0, byteOffset: posBuf.length + norBuf.length, byteLength: mesh.ind.length * (wide ? 4 : 2), target: 34963 },
    ],
    buffers: [{ byteLength: bin.length }],
  };
  const jsonBuf = pad4(Buffer.from(JSON.stringify(json), 'utf8'), 0x20);
  const header = Buffer.alloc(12);
  header.writeUInt32LE(0x46546c67, 0); // "glTF"
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + 8 + jsonBuf.length + 8 + bin.length, 8);
  const chunk = (type, data) => {
    const h = Buffer.alloc(8);
    h.writeUInt32LE(data.length, 0);
    h.writeUInt32LE(type, 4);
    return Buffer.concat([h, data]);
  };
  return Buffer.concat([header, chunk(0x4e4f534a, jsonBuf), chunk(0x004e4942, bin)]);
}

// ---------------------------------------------------------------------------------------------
// Overlays

const px = (lng) => ((lng + 180) / 360) * TEX_W;
const py = (lat) => ((90 - lat) / 180) * TEX_H;

// Fill coverage per pixel, even-odd over all rings: four sample rows per pixel row, exact
// coverage along each row.
function rasteriseFill(polygons, cov) {
  const SUB = 4;
  const edges = [];
  for (const rings of polygons) {
    for (const shift of [0, -TEX_W]) {
      for (const r of rings) {
        for (let i = 0; i < r.length; i++) {
          const a = r[i];
          const b = r[(i + 1) % r.length];
          edges.push([px(a[0]) + shift, py(a[1]), px(b[0]) + shift, py(b[1])]);
        }
      }
    }
  }
  let yMin = TEX_H;
  let yMax = 0;
  for (const e of edges) {
    yMin = Math.min(yMin, e[1], e[3]);
    yMax = Math.max(yMax, e[1], e[3]);
  }
  const rowFrom = Math.max(0, Math.floor(yMin));
  const rowTo = Math.min(TEX_H - 1, Math.ceil(yMax));
  // Edges bucketed by the rows they touch keep the scan linear in the picture's size.
  const buckets = new Map();
  for (const e of edges) {
    if (e[1] === e[3]) continue;
    const r0 = Math.max(rowFrom, Math.floor(Math.min(e[1], e[3])));
    const r1 = Math.min(rowTo, Math.floor(Math.max(e[1], e[3])));
    for (let r = r0; r <= r1; r++) {
      if (!buckets.has(r)) buckets.set(r, []);
      buckets.get(r).push(e);
    }
  }
  const xs = [];
  for (let row = rowFrom; row <= rowTo; row++) {
    const list = buckets.get(row);
    if (!list) continue;
    for (let s = 0; s < SUB; s++) {
      const y = row + (s + 0.5) / SUB;
      xs.length = 0;
      for (const [x0, y0, x1, y1] of list) {
        if ((y0 <= y && y1 > y) || (y1 <= y && y0 > y)) xs.push(x0 + ((y - y0) / (y1 - y0)) * (x1 - x0));
      }
      xs.sort((p, q) => p - q);
      for (let k = 0; k + 1 < xs.length; k += 2) {
        const a = Math.max(0, xs[k]);
        const b = Math.min(TEX_W, xs[k + 1]);
        if (b <= a) continue;
        const ia = Math.floor(a);
        const ib = Math.min(TEX_W - 1, Math.floor(b));
        const o = row * TEX_W;
        if (ia === ib) {
          cov[o + ia] += (b - a) / SUB;
          continue;
        }
        cov[o + ia] += (ia + 1 - a) / SUB;
        for (let i = ia + 1; i < ib; i++) cov[o + i] += 1 / SUB;
        cov[o + ib] += (b - ib) / SUB;
      }
    }
  }
}

// Distance from each pixel centre to the nearest boundary edge, near the boundary only. The cut
// along the antimeridian is not a boundary a child should see.
function rasteriseBorder(polygons, dist) {
  const reach = BORDER_HALF_WIDTH + 1;
  for (const rings of polygons) {
    for (const shift of [0, -TEX_W]) {
      for (const r of rings) {
        for (let i = 0; i < r.length; i++) {
          const a = r[i];
          const b = r[(i + 1) % r.length];
          if (a[0] === b[0] && Math.abs(Math.abs(a[0]) - 180) < 1e-9) continue;
          const x0 = px(a[0]) + shift;
          const y0 = py(a[1]);
          const x1 = px(b[0]) + shift;
          const y1 = py(b[1]);
          const c0 = Math.max(0, Math.floor(Math.min(x0, x1) - reach));
          const c1 = Math.min(TEX_W - 1, Math.ceil(Math.max(x0, x1) + reach));
          const r0 = Math.max(0, Math.floor(Math.min(y0, y1) - reach));
          const r1 = Math.min(TEX_H - 1, Math.ceil(Math.max(y0, y1) + reach));
          const dx = x1 - x0;
          const dy = y1 - y0;
          const l2 = dx * dx + dy * dy;
          for (let row = r0; row <= r1; row++) {
            const cy = row + 0.5;
            for (let col = c0; col <= c1; col++) {
              const cx = col + 0.5;
              let t = l2 > 0 ? ((cx - x0) * dx + (cy - y0) * dy) / l2 : 0;
              t = t < 0 ? 0 : t > 1 ? 1 : t;
              const ex = x0 + t * dx - cx;
              const ey = y0 + t * dy - cy;
              const d = Math.sqrt(ex * ex + ey * ey);
              const o = row * TEX_W + col;
              if (d < dist[o]) dist[o] = d;
            }
          }
        }
      }
    }
  }
}

// Palette entry for quantised fill coverage f and border coverage b (0..LEVELS-1): the rim laid
// over the fill with the ordinary "over" rule.
function paletteEntry(f, b) {
  const af = (f / (LEVELS - 1)) * FILL_ALPHA;
  const ab = (b / (LEVELS - 1)) * BORDER_ALPHA;
  const a = ab + af * (1 - ab);
  if (a <= 0) return [0, 0, 0, 0];
  const rgb = [0, 1, 2].map((k) => Math.round((BORDER[k] * ab + FILL[k] * af * (1 - ab)) / a));
  return [...rgb, Math.round(a * 255)];
}

function crc32(buf) {
  let c = ~0;
  for (let i = 0; i < buf.length; i++) {
    c ^= buf[i];
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function pngChunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length, 0);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td), 0);
  return Buffer.concat([len, td, crc]);
}

function overlayPng(polygons) {
  const cov = new Float32Array(TEX_W * TEX_H);
  const dist = new Float32Array(TEX_W * TEX_H).fill(1e9);
  rasteriseFill(polygons, cov);
  rasteriseBorder(polygons, dist);
  const raw = Buffer.alloc((TEX_W + 1) * TEX_H); // filter byte 0 (none) on every row
  for (let row = 0; row < TEX_H; row++) {
    for (let col = 0; col < TEX_W; col++) {
      const o = row * TEX_W + col;
      const f = Math.round(Math.min(1, cov[o]) * (LEVELS - 1));
      const bc = Math.min(1, Math.max(0, BORDER_HALF_WIDTH + 0.5 - dist[o]));
      // The rim lies on the inner side only: outside the country the picture stays clear.
      const b = cov[o] > 0 ? Math.round(bc * (LEVELS - 1)) : 0;
      raw[row * (TEX_W + 1) + 1 + col] = f * LEVELS + b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(TEX_W, 0);
  ihdr.writeUInt32BE(TEX_H, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 3; // indexed colour
  const plte = Buffer.alloc(LEVELS * LEVELS * 3);
  const trns = Buffer.alloc(LEVELS * LEVELS);
  for (let f = 0; f < LEVELS; f++) {
    for (let b = 0; b < LEVELS; b++) {
      const i = f * LEVELS + b;
      const [r, g, bl, a] = paletteEntry(f, b);
      plte[i * 3] = r;
      plte[i * 3 + 1] = g;
      plte[i * 3 + 2] = bl;
      trns[i] = a;
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr),
    pngChunk('PLTE', plte),
    pngChunk('tRNS', trns),
    pngChunk('IDAT', zlib.deflateSync(raw, { level: 9, memLevel: 9 })),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---------------------------------------------------------------------------------------------

function writeIfChanged(file, data) {
  if (fs.existsSync(file) && fs.readFileSync(file).equals(data)) return false;
  fs.writeFileSync(file, data);
  return true;
}

function removeStale(dir, ext, keep) {
  for (const f of fs.readdirSync(dir)) {
    if (f.endsWith(ext) && !keep.has(f)) fs.unlinkSync(path.join(dir, f));
  }
}

function main() {
  const force = process.argv.includes('--force');
  const table = readTable();
  const digest = inputsDigest();
  const expected = [
    ...table.map((c) => path.join(OUT_SHAPES, `${c.key}.glb`)),
    ...SPLITS.map((s) => path.join(OUT_SHAPES, `${s.key}.glb`)),
    ...table.map((c) => path.join(OUT_TEX, `${c.key}.png`)),
  ];
  if (!force && fs.existsSync(STAMP) && fs.readFileSync(STAMP, 'utf8').trim() === digest && expected.every((f) => fs.existsSync(f))) {
    console.log('build_outlines: up to date');
    return 0;
  }

  const indexed = (file) => {
    const topo = JSON.parse(fs.readFileSync(file, 'utf8'));
    const byId = new Map();
    for (const g of topo.objects.countries.geometries) {
      if (g.id === undefined) continue;
      if (!byId.has(g.id)) byId.set(g.id, []);
      byId.get(g.id).push(g);
    }
    return { topo, byId };
  };
  const coarse = indexed(ATLAS);
  let fine = null;

  fs.mkdirSync(OUT_SHAPES, { recursive: true });
  fs.mkdirSync(OUT_TEX, { recursive: true });
  const shapes = []; // { key, polygons, anchor }
  const overlays = []; // { key, polygons }
  let failed = 0;
  for (const c of table) {
    const ids = [c.iso, ...(EXTRA_IDS[c.key] || [])];
    // A country is drawn from one scale only, so that merged parts share their borders.
    let set = coarse;
    if (!ids.every((id) => coarse.byId.has(id))) set = fine = fine || indexed(ATLAS_FINE);
    const geometries = [];
    for (const id of ids) {
      if (!set.byId.has(id)) {
        console.error(`build_outlines: ${c.key}: no polygon with id ${id} in world-atlas`);
        failed++;
        continue;
      }
      geometries.push(...set.byId.get(id));
    }
    const polygons = geometries.length ? polygonsOf(set.topo, geometries) : [];
    if (polygons.length === 0) continue;
    overlays.push({ key: c.key, polygons });
    let own = polygons;
    for (const s of SPLITS.filter((x) => x.from === c.key)) {
      const part = own.filter((p) => inBox(p, s.box));
      own = own.filter((p) => !inBox(p, s.box));
      if (part.length === 0) {
        console.error(`build_outlines: ${s.key}: no polygon of ${c.key} inside its box`);
        failed++;
        continue;
      }
      shapes.push({ key: s.key, polygons: part, anchor: s.anchor });
    }
    shapes.push({ key: c.key, polygons: own, anchor: { lat: c.lat, lng: c.lng } });
  }

  let written = 0;
  let vertices = 0;
  for (const s of shapes) {
    const mesh = buildMesh(s.polygons);
    vertices += mesh.pos.length / 3;
    const u = unit(s.anchor.lng, s.anchor.lat).map((v) => v * ANCHOR_RADIUS);
    written += writeIfChanged(path.join(OUT_SHAPES, `${s.key}.glb`), glb(s.key, mesh, u));
  }
  for (const o of overlays) written += writeIfChanged(path.join(OUT_TEX, `${o.key}.png`), overlayPng(o.polygons));
  removeStale(OUT_SHAPES, '.glb', new Set(shapes.map((s) => `${s.key}.glb`)));
  removeStale(OUT_TEX, '.png', new Set(overlays.map((o) => `${o.key}.png`)));
  if (failed) return 1;
  fs.mkdirSync(path.dirname(STAMP), { recursive: true });
  fs.writeFileSync(STAMP, digest + '\n');
  console.log(`build_outlines: ${shapes.length} shapes (${vertices} vertices), ${overlays.length} overlays, ${written} files written`);
  return 0;
}

process.exitCode = main();
