// Converts Natural Earth land, coastlines and country borders (npm world-atlas, TopoJSON) into
// the map's packaged basemap: rings already projected to Web Mercator, each with its bounding
// box, so the map reads and culls them without any parsing.
//
// File layout (little-endian):
//   "QYBM", u32 version (1), u32 layer count
//   per layer: u8 kind (0 land rings, filled even-odd; 1 coastlines; 2 country borders),
//              u8 detail (0: 110m, 1: 50m), u32 ring count
//   per ring:  f32 min x, min y, max x, max y; u32 point count; point count × (f32 x, f32 y)
// x runs 0..1 from 180°W to 180°E, y 0..1 from 85.0511°N to 85.0511°S.
'use strict';
const fs = require('fs');
const topojson = require('topojson-client');

const MAX_LAT = 85.05112878;
function project([lon, lat]) {
  const la = Math.max(-MAX_LAT, Math.min(MAX_LAT, lat)) * Math.PI / 180;
  const x = (lon + 180) / 360;
  const y = (1 - Math.log(Math.tan(la) + 1 / Math.cos(la)) / Math.PI) / 2;
  return [Math.max(0, Math.min(1, x)), Math.max(0, Math.min(1, y))];
}

// Rings of a GeoJSON geometry (polygon rings, or line strings).
function rings(geometry) {
  if (!geometry) return [];
  switch (geometry.type) {
    case 'Polygon': return geometry.coordinates;
    case 'MultiPolygon': return geometry.coordinates.flat();
    case 'LineString': return [geometry.coordinates];
    case 'MultiLineString': return geometry.coordinates;
    case 'GeometryCollection': return geometry.geometries.flatMap(rings);
    default: return [];
  }
}

function layer(kind, detail, lineRings) {
  const parts = [];
  const head = Buffer.alloc(6);
  head.writeUInt8(kind, 0);
  head.writeUInt8(detail, 1);
  let count = 0;
  for (const ring of lineRings) {
    // Drop repeated points; rings of fewer than two points draw nothing.
    const pts = [];
    for (const c of ring) {
      const p = project(c);
      const last = pts[pts.length - 1];
      if (!last || Math.abs(last[0] - p[0]) > 1e-9 || Math.abs(last[1] - p[1]) > 1e-9) pts.push(p);
    }
    if (pts.length < 2) continue;
    let minX = 1, minY = 1, maxX = 0, maxY = 0;
    for (const [x, y] of pts) {
      minX = Math.min(minX, x); maxX = Math.max(maxX, x);
      minY = Math.min(minY, y); maxY = Math.max(maxY, y);
    }
    const buf = Buffer.alloc(20 + pts.length * 8);
    buf.writeFloatLE(minX, 0); buf.writeFloatLE(minY, 4);
    buf.writeFloatLE(maxX, 8); buf.writeFloatLE(maxY, 12);
    buf.writeUInt32LE(pts.length, 16);
    pts.forEach(([x, y], i) => { buf.writeFloatLE(x, 20 + i * 8); buf.writeFloatLE(y, 24 + i * 8); });
    parts.push(buf);
    count++;
  }
  head.writeUInt32LE(count, 2);
  return Buffer.concat([head, ...parts]);
}

// The land's outline less the cuts Natural Earth makes along 180° and the edge of the map
// (Antarctica's bottom): a coastline runs only where land meets sea.
function coastlines(lineRings) {
  const edge = (c) => { const [x, y] = project(c); return x <= 1e-6 || x >= 1 - 1e-6 || y >= 1 - 1e-6; };
  const out = [];
  for (const ring of lineRings) {
    let cur = [];
    for (let i = 0; i < ring.length; i++) {
      if (i > 0 && edge(ring[i - 1]) && edge(ring[i])) {
        if (cur.length > 1) out.push(cur);
        cur = [];
      }
      cur.push(ring[i]);
    }
    if (cur.length > 1) out.push(cur);
  }
  return out;
}

function atlas(name) {
  return JSON.parse(fs.readFileSync(require.resolve(`world-atlas/${name}`), 'utf8'));
}

const out = process.argv[2] || 'basemap.bin';
const layers = [];
[['110m', 0], ['50m', 1]].forEach(([res, detail]) => {
  const land = atlas(`land-${res}.json`);
  const countries = atlas(`countries-${res}.json`);
  layers.push(layer(0, detail, rings(topojson.feature(land, land.objects.land).geometry ||
                                     { type: 'GeometryCollection', geometries: topojson.feature(land, land.objects.land).features.map(f => f.geometry) })));
  layers.push(layer(1, detail, coastlines(rings(topojson.mesh(land, land.objects.land, (a, b) => a === b)))));
  layers.push(layer(2, detail, rings(topojson.mesh(countries, countries.objects.countries, (a, b) => a !== b))));
});
const head = Buffer.alloc(12);
head.write('QYBM', 0, 'latin1');
head.writeUInt32LE(1, 4);
head.writeUInt32LE(layers.length, 8);
fs.writeFileSync(out, Buffer.concat([head, ...layers]));
console.log(`${out}: ${layers.length} layers`);
