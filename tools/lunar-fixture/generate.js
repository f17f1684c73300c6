#!/usr/bin/env node
// Writes the calendar engine's test fixture from an independent lunar-calendar package.
// Run once by hand (npm install && npm run generate); the tests read only the output files:
//   lunar_months.txt  every lunar month touching 1900-01-01..2049-12-31:
//                     "<first Gregorian day> <lunar year> <month> <leap 0/1> <days>"
//   solar_terms.txt   the 24 terms of each Gregorian year 1900..2049, China Standard Time:
//                     "<year> <index 0=小寒..23=冬至> <YYYY-MM-DD> <HH:MM:SS>"
//   days.json         the dates that matter, with every field the engine answers
const fs = require('fs');
const path = require('path');
const { Solar, Lunar, LunarYear, LunarUtil } = require('lunar-javascript');

const out = process.argv[2] || '.';
fs.mkdirSync(out, { recursive: true });

const TERMS = ['小寒', '大寒', '立春', '雨水', '惊蛰', '春分', '清明', '谷雨', '立夏', '小满', '芒种', '夏至',
  '小暑', '大暑', '立秋', '处暑', '白露', '秋分', '寒露', '霜降', '立冬', '小雪', '大雪', '冬至'];
const pad = (n, w = 2) => String(n).padStart(w, '0');
const ymd = (s) => `${s.getYear()}-${pad(s.getMonth())}-${pad(s.getDay())}`;

// Lunar months: walk every day, note each first day of a month.
{
  const lines = [];
  let s = Solar.fromYmd(1900, 1, 1);
  let open = null;
  for (;;) {
    const l = s.getLunar();
    if (l.getDay() === 1 || open === null) {
      if (open) { open.days = s.subtract(open.start); lines.push(open); }
      if (s.getYear() >= 2050) break;
      open = { start: s, year: l.getYear(), month: Math.abs(l.getMonth()), leap: l.getMonth() < 0 ? 1 : 0 };
      if (l.getDay() !== 1) open.firstDay = l.getDay();
    }
    s = s.next(1);
  }
  const text = lines.map((m) => {
    // The first line starts mid-month: give the Gregorian day of that month's day 1.
    const start = m.firstDay ? m.start.next(1 - m.firstDay) : m.start;
    const days = m.firstDay ? m.days + m.firstDay - 1 : m.days;
    return `${ymd(start)} ${m.year} ${m.month} ${m.leap} ${days}`;
  }).join('\n') + '\n';
  fs.writeFileSync(path.join(out, 'lunar_months.txt'), text);
}

// Solar terms of each Gregorian year.
{
  const lines = [];
  for (let y = 1900; y <= 2049; y++) {
    const table = Solar.fromYmd(y, 6, 1).getLunar().getJieQiTable();
    TERMS.forEach((name, i) => {
      const s = table[i === 23 ? 'DONG_ZHI' : name];
      if (!s || s.getYear() !== y) throw new Error(`term ${name} of ${y} not found`);
      lines.push(`${y} ${i} ${s.toYmdHms()}`);
    });
  }
  fs.writeFileSync(path.join(out, 'solar_terms.txt'), lines.join('\n') + '\n');
}

// The dates that matter.
{
  const cases = [];
  const add = (y, m, d, hh = 16, mm = 0, why = '') => {
    const s = Solar.fromYmdHms(y, m, d, hh, mm, 0);
    const l = s.getLunar();
    // PengZu turns at 23:00: the taboos of the stem-branch day that begins then.
    const pg = LunarUtil.PENGZU_GAN[l.getDayGanIndexExact() + 1];
    const pz = LunarUtil.PENGZU_ZHI[l.getDayZhiIndexExact() + 1];
    cases.push({
      why,
      date: `${y}-${pad(m)}-${pad(d)}`,
      time: `${pad(hh)}:${pad(mm)}`,
      lunarYear: l.getYear(),
      lunarMonth: Math.abs(l.getMonth()),
      leap: l.getMonth() < 0,
      lunarDayName: l.getDayInChinese(),
      ganzhiYear: l.getYearInGanZhi(),
      ganzhiMonth: l.getMonthInGanZhi(),
      ganzhiDay: l.getDayInGanZhi(),
      term: l.getJieQi(),
      officer: l.getZhiXing(),
      clash: l.getDayChongShengXiao(),
      pengzu: pg.slice(0, 4) + pz.slice(0, 4),
      mansion: l.getXiu(),
      foetusDirection: l.getDayPositionTai().split(' ').pop(),
      westernSign: s.getXingZuo(),
    });
  };
  const addYmd = (s, why, hh = 16, mm = 0) => add(s.getYear(), s.getMonth(), s.getDay(), hh, mm, why);

  // First and last supported days, and the days before lunar 1900.
  add(1900, 1, 1, 16, 0, 'first supported day, lunar 1899');
  add(1900, 1, 30, 16, 0, 'day before lunar 1900');
  add(1900, 1, 31, 16, 0, 'first lunar day');
  add(1900, 3, 1, 16, 0, '1900 has no February 29');
  add(2049, 12, 31, 16, 0, 'last supported day');
  // Lunar new years and the days before them.
  for (const y of [1900, 1933, 1984, 1996, 2000, 2013, 2033, 2034, 2049]) {
    const s = Solar.fromYmd(y, 6, 1).getLunar();
    const ny = s.getYear() === y ? Lunar.fromYmd(y, 1, 1).getSolar() : null;
    addYmd(ny, `lunar new year ${y}`);
    if (y > 1900) addYmd(ny.next(-1), `day before lunar new year ${y}`);
  }
  // Leap months: first and last day, and the day after.
  for (const y of [2012, 2020, 2023, 2033]) {
    const ly = LunarYear.fromYear(y);
    const leap = ly.getLeapMonth();
    const lm = ly.getMonths().find((m) => m.getYear() === y && m.getMonth() === -leap);
    const first = Lunar.fromYmd(y, -leap, 1).getSolar();
    addYmd(first.next(-1), `last day before leap month ${leap} of ${y}`);
    addYmd(first, `first day of leap month ${leap} of ${y}`);
    addYmd(first.next(lm.getDayCount() - 1), `last day of leap month ${leap} of ${y}`);
    addYmd(first.next(lm.getDayCount()), `month after leap month ${leap} of ${y}`);
  }
  // Days the three corrected year words decide: every month start and month end of those years.
  for (const y of [1933, 1996, 2033]) {
    const ly = LunarYear.fromYear(y);
    for (const m of ly.getMonths()) {
      if (m.getYear() !== y) continue;
      const first = Lunar.fromYmd(y, m.getMonth(), 1).getSolar();
      addYmd(first, `${y} month ${m.getMonth()} day 1`);
      addYmd(first.next(m.getDayCount() - 1), `${y} month ${m.getMonth()} last day`);
    }
  }
  // Term days whose instant lies close to midnight China time, read at 00:30 and 23:30.
  const nearMidnight = [];
  for (const line of fs.readFileSync(path.join(out, 'solar_terms.txt'), 'utf8').trim().split('\n')) {
    const [, , date, time] = line.split(' ');
    const [h, mi] = time.split(':').map(Number);
    const minutes = h * 60 + mi;
    const gap = Math.min(minutes, 1440 - minutes);
    nearMidnight.push({ date, gap });
  }
  nearMidnight.sort((a, b) => a.gap - b.gap);
  for (const t of nearMidnight.slice(0, 8)) {
    const [y, m, d] = t.date.split('-').map(Number);
    add(y, m, d, 0, 30, 'term day near midnight, 00:30');
    add(y, m, d, 23, 30, 'term day near midnight, 23:30');
  }
  // Same day at 07:30 and 16:00.
  add(2013, 2, 10, 7, 30, 'lunar new year morning');
  add(2007, 9, 12, 7, 30, 'before the mansion reference day, morning');
  add(2007, 9, 12, 16, 0, 'before the mansion reference day, afternoon');
  add(2007, 9, 13, 16, 0, 'mansion reference day');
  // Stem-branch month across 小寒 and 立春.
  for (const [y, m, d] of [[2013, 1, 4], [2013, 1, 5], [2013, 2, 3], [2013, 2, 4], [2014, 1, 4], [2014, 1, 5],
    [2014, 2, 3], [2014, 2, 4], [1900, 1, 5], [1900, 1, 6], [2049, 1, 4], [2049, 1, 5]]) {
    add(y, m, d, 16, 0, 'stem-branch month across 小寒 or 立春');
  }
  // Almanac days: the 甲子 day with PengZu at 16:00 and 23:30, and a handful of others.
  add(2013, 2, 27, 16, 0, '甲子 day');
  add(2013, 2, 27, 23, 30, '甲子 day at 23:30');
  for (const [y, m, d] of [[2013, 3, 10], [2013, 5, 1], [2013, 12, 10], [2000, 1, 1], [1949, 10, 1],
    [1976, 7, 28], [1999, 12, 31], [2024, 2, 29], [2013, 3, 20], [2013, 3, 21], [2013, 1, 19], [2013, 1, 20],
    [2013, 12, 21], [2013, 12, 22]]) {
    add(y, m, d, 16, 0, 'almanac day');
    add(y, m, d, 23, 30, 'almanac day at 23:30');
  }
  // One whole 60-day cycle from the 甲子 day 2013-02-27: every stem-branch day's entries.
  for (let s = Solar.fromYmd(2013, 2, 28), i = 1; i < 60; i++, s = s.next(1)) addYmd(s, `60-day cycle position ${i}`);
  fs.writeFileSync(path.join(out, 'days.json'), '[\n' + cases.map((c) => JSON.stringify(c)).join(',\n') + '\n]\n');
}
