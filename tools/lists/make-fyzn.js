#!/usr/bin/env node
// Generates resources/fyznDic.plist, the defence guides of the weather warnings, keyed by
// the warning icon name "<type id>_<level letter>" (for example "02_Y": rainstorm, yellow).
// Each entry holds "standard" (when the signal is issued) and "fyzn" (what to do), after
// the national warning-signal standard. Run: node make-fyzn.js
'use strict';
const fs = require('fs');
const path = require('path');
const guides = require('./fyzn-texts');

const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const lines = ['<?xml version="1.0" encoding="UTF-8"?>',
  '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
  '<plist version="1.0">', '<dict>'];
let count = 0;
for (const [id, type, levels] of guides) {
  for (const [letter, standard, steps] of levels) {
    lines.push(`\t<key>${id}_${letter}</key>`, '\t<dict>',
      '\t\t<key>fyzn</key>', `\t\t<string>${esc(steps.map((s, i) => `${i + 1}. ${s}`).join('\n'))}</string>`,
      '\t\t<key>standard</key>', `\t\t<string>${esc(standard)}</string>`,
      '\t</dict>');
    count++;
  }
  if (!type) throw new Error(`type ${id} has no name`);
}
lines.push('</dict>', '</plist>', '');
fs.writeFileSync(path.resolve(__dirname, '../../resources/fyznDic.plist'), lines.join('\n'));
console.log(`fyznDic.plist: ${count} entries`);
