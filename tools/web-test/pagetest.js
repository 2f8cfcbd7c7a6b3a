// Drives the status page in headless chromium, in one of two ways.
//
// With --upsweb: upsweb.exe (under Wine) serves prepared logs and a scripted
// state; the test waits for the live values, changes the state and the event
// log and checks that the page shows both within two seconds, checks that the
// history plots draw the prepared records, switches range and language, and
// saves a screenshot.
//
// With --upssrv: the monitoring service itself in its console, on the
// simulated UPS (simport.dll) with a scenario whose mains fail after a few
// seconds; the page must show the failure within two seconds of the service
// logging it, and the event list must grow by it.
//
//   node pagetest.js --wine-run cmake/wine-run --upsweb build/win64/bin/upsweb.exe
//                    --chromium /usr/bin/chromium [--screenshot x.png]
//   node pagetest.js --wine-run cmake/wine-run --upssrv dist/win64/upssrv.exe
//                    --chromium /usr/bin/chromium [--screenshot x.png]
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawn } = require("child_process");
const puppeteer = require("puppeteer-core");
const { sleep, winPath, waitFor, lineTime, startService } = require("./service");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ["wine-run", "chromium"])
  if (!args[need]) throw new Error("missing --" + need);
if (!args.upsweb === !args.upssrv) throw new Error("give --upsweb or --upssrv");

function check(cond, what) {
  if (!cond) throw new Error("FAILED: " + what);
  console.log("ok: " + what);
}

// Local timestamps as the service writes them: seconds since 1970 in local time.
const nowLocal = () => Math.floor(Date.now() / 1000) - new Date().getTimezoneOffset() * 60;

function record(t, payload) {
  const b = Buffer.alloc(4 + payload.length);
  b.writeInt32LE(t, 0);
  payload.copy(b, 4);
  return b;
}
function eventRecord(t, code, value, text) {
  const p = Buffer.alloc(64);
  p.writeInt32LE(code, 0);
  p.writeInt32LE(value, 4);
  p.write(text || "", 8, 55, "latin1");
  return record(t, p);
}
function historyRecord(t, vin, vout, load, charge, temp, samples) {
  const p = Buffer.alloc(24);
  [vin, vout, load, charge, temp].forEach((v, i) => p.writeFloatLE(v, i * 4));
  p.writeInt32LE(samples, 20);
  return record(t, p);
}

// History with a daily rhythm and one mains failure 20 hours ago.
function writeHistory(dir, now) {
  const hour = Math.floor(now / 3600) * 3600;
  const hours = [];
  for (let i = 47; i >= 0; --i) {
    const t = hour - i * 3600;
    const h = (t / 3600) % 24;
    const out = i === 20 || i === 19;
    const load = 38 + 14 * Math.sin(((h - 8) / 24) * 2 * Math.PI);
    hours.push(historyRecord(t, out ? 0 : 219 + 3 * Math.sin(h), 220 + Math.sin(h / 2),
      load, out ? (i === 20 ? 72 : 58) : Math.min(100, 90 + (20 - Math.abs(i - 20)) / 2),
      29 + 3 * Math.sin(((h - 10) / 24) * 2 * Math.PI), 3600));
  }
  fs.writeFileSync(path.join(dir, "loghora.qvl"), Buffer.concat(hours));
  const day = Math.floor(now / 86400) * 86400;
  const days = [];
  for (let i = 59; i >= 0; --i)
    days.push(historyRecord(day - i * 86400, 218 + 2 * Math.sin(i / 3), 220, 35 + 8 * Math.sin(i / 5),
      97 + 3 * Math.cos(i / 4), 28 + 2 * Math.sin(i / 9), 86400));
  fs.writeFileSync(path.join(dir, "logdia.qvl"), Buffer.concat(days));
  const months = [];
  const d = new Date(now * 1000);
  for (let i = 23; i >= 0; --i) {
    const t = Date.UTC(d.getUTCFullYear(), d.getUTCMonth() - i, 1) / 1000;
    months.push(historyRecord(t, 219 + Math.sin(i), 220, 40 + 5 * Math.sin(i / 2), 98, 27 + 4 * Math.sin(i / 2), 720));
  }
  fs.writeFileSync(path.join(dir, "logmes.qvl"), Buffer.concat(months));
  return { hours: hours.length, days: days.length, months: months.length };
}

function writeEvents(dir, now) {
  const ev = [
    eventRecord(now - 86400, 12, 0, ""),
    eventRecord(now - 72100, 3, 0, ""),
    eventRecord(now - 72000, 5, 35, ""),
    eventRecord(now - 71990, 6, 2, "3 clients told"),
    eventRecord(now - 71500, 7, 2, "mains back"),
    eventRecord(now - 71490, 4, 0, ""),
    eventRecord(now - 3600, 10, 0, ""),
    eventRecord(now - 3000, 11, 1, "charge 100 %"),
  ];
  fs.writeFileSync(path.join(dir, "logevt.qvl"), Buffer.concat(ev));
  return ev.length;
}

function writeState(dir, values) {
  const text = Object.entries(values).map(([k, v]) => k + "=" + v).join("\r\n") + "\r\n";
  fs.writeFileSync(path.join(dir, "webstate.ini.tmp"), text);
  fs.renameSync(path.join(dir, "webstate.ini.tmp"), path.join(dir, "webstate.ini"));
}


async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "cvx-webpage-"));
  const now = nowLocal();
  const counts = writeHistory(dir, now);
  const events = writeEvents(dir, now);
  const healthy = { link: 1, onBattery: 0, charge: 100, temp: 31.5, nextPowerOff: "now+7200",
    nextPowerOn: "now+36000", nextDischarge: "now+1209600" };
  writeState(dir, healthy);
  const portFile = path.join(dir, "port");
  const server = spawn(args["wine-run"], [args.upsweb, "--dir", winPath(dir), "--port", "0",
    "--port-file", winPath(portFile), "--seconds", "280"], { stdio: "ignore" });
  let browser;
  try {
    const port = await waitFor("the server's port", () =>
      fs.existsSync(portFile) && parseInt(fs.readFileSync(portFile, "latin1"), 10), 90000);
    const url = "http://127.0.0.1:" + port + "/";
    browser = await puppeteer.launch({
      executablePath: args.chromium, headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--lang=en-US"],
    });
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 900 });
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(url, { waitUntil: "load" });

    await page.waitForFunction(() => document.querySelector("#m-inputVoltage .num").textContent !== "-" &&
      document.getElementById("badge").getAttribute("data-state") === "mains", { timeout: 10000 });
    check(true, "live values shown, on mains");
    const vin = await page.$eval("#m-inputVoltage", (e) => e.textContent);
    check(vin.includes("219.5") && vin.includes("V"), "input voltage with its unit: " + vin);

    await page.waitForFunction((n) => document.querySelectorAll("#events tr").length === n, { timeout: 5000 }, events);
    check(true, "all " + events + " prepared events listed");
    const firstKind = await page.$eval("#events tr", (e) => e.getAttribute("data-kind"));
    check(firstKind === "batteryTestResult", "newest event first: " + firstKind);

    await page.waitForFunction((n) => ["chart-volt", "chart-pct", "chart-temp"].every((id) =>
      document.getElementById(id).getAttribute("data-points") === String(n)), { timeout: 10000 }, counts.hours);
    const inked = await page.evaluate(() => ["chart-volt", "chart-pct", "chart-temp"].map((id) => {
      const c = document.querySelector("#" + id + " canvas");
      const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 3; i < d.length; i += 4) if (d[i] > 0) ++n;
      return n;
    }));
    check(inked.every((n) => n > 500), "three plots drawn from " + counts.hours + " hourly records (" + inked + " inked pixels)");

    // The UPS loses the mains: new state and a new event at the same moment.
    const t0 = Date.now();
    // Status word: linkUp, stateBit3, inputAbsent and the unnamed generalBit1;
    // fault bit 2.
    writeState(dir, Object.assign({}, healthy, { onBattery: 1, onBatterySince: "now+0", charge: 97,
      vin: 0, shutdownReason: 1, shutdownLeft: 300, status: 1 | 2 | (1 << 11) | (1 << 14), faults: 4 }));
    fs.appendFileSync(path.join(dir, "logevt.qvl"), eventRecord(nowLocal(), 3, 0, ""));
    await page.waitForFunction(() => document.getElementById("badge").getAttribute("data-state") === "battery",
      { timeout: 5000, polling: 20 });
    const shownAfter = Date.now() - t0;
    check(shownAfter < 2000, "mains failure on the page after " + shownAfter + " ms");
    await page.waitForFunction((n) => document.querySelectorAll("#events tr").length === n + 1 &&
      document.querySelector("#events tr").getAttribute("data-kind") === "mainsLost",
      { timeout: 2000 - Math.min(shownAfter, 1900), polling: 20 }, events);
    check(true, "event list grew by the mains failure within two seconds (" + (Date.now() - t0) + " ms)");
    const chipTexts = (id) => page.$$eval("#" + id + " [data-bit]", (c) => c.map((e) => e.textContent));
    await page.waitForFunction(() => document.querySelectorAll("#status [data-bit]").length === 3, { timeout: 5000 });
    const status = await chipTexts("status");
    check(["Connected", "On battery", "Mains absent"].every((t) => status.includes(t)) &&
      !status.some((t) => /Bit|linkUp|inputAbsent/.test(t)), "status chips read as words: " + status.join(", "));
    const faults = await chipTexts("faults");
    check(faults.length === 1 && faults[0] === "The UPS reports a fault", "a fault in words: " + faults);
    const bits = await chipTexts("bits");
    check(bits.join(",") === "generalBit1,faultBit2", "the unnamed bits only in the details: " + bits);
    const alert = await page.$eval("#shutdown", (e) => !e.hidden && e.textContent);
    check(alert && alert.includes("time on battery"), "pending shutdown shown: " + (alert || "").trim());

    await page.click('#ranges button[data-range="day"]');
    await page.waitForFunction((n) => document.getElementById("chart-volt").getAttribute("data-points") === String(n),
      { timeout: 5000 }, counts.days);
    check(true, "day range plots " + counts.days + " daily records");
    await page.click('#ranges button[data-range="month"]');
    await page.waitForFunction((n) => document.getElementById("chart-volt").getAttribute("data-points") === String(n),
      { timeout: 5000 }, counts.months);
    check(true, "month range plots " + counts.months + " monthly records");

    await page.select("#lang", "0");
    await page.waitForFunction(() => document.querySelector("h1").textContent === "Estado do nobreak" &&
      document.getElementById("badge").textContent.startsWith("Em bateria") &&
      document.querySelector('#status [data-bit="stateBit3"]').textContent === "Em bateria" &&
      document.querySelector('#status [data-bit="inputAbsent"]').textContent === "Sem rede el\u00e9trica",
    { timeout: 5000 });
    check(true, "Portuguese texts after choosing the language, chips included");
    await page.select("#lang", "2");
    await page.waitForFunction(() => document.querySelector("h1").textContent === "Estado de la UPS" &&
      document.querySelector('#status [data-bit="stateBit3"]').textContent === "En bater\u00eda", { timeout: 5000 });
    check(true, "Spanish texts, chips included");
    await page.select("#lang", "1");
    await page.click('#ranges button[data-range="hour"]');
    await page.waitForFunction((n) => document.getElementById("chart-volt").getAttribute("data-points") === String(n) &&
      document.querySelector("h1").textContent === "UPS status", { timeout: 5000 }, counts.hours);

    // The service goes away: the page says so instead of showing stale values.
    check(errors.length === 0, "no script errors" + (errors.length ? ": " + errors.join("; ") : ""));
    if (args.screenshot) {
      await sleep(300);
      fs.mkdirSync(path.dirname(args.screenshot), { recursive: true });
      await page.screenshot({ path: args.screenshot, fullPage: true });
      console.log("screenshot: " + args.screenshot);
    }
    fs.writeFileSync(path.join(dir, "upsweb.stop"), "");
    await page.waitForFunction(() => document.getElementById("badge").getAttribute("data-state") === "offline",
      { timeout: 10000 });
    check(true, "a stopped server shows as no connection");
  } finally {
    if (browser) await browser.close();
    fs.writeFileSync(path.join(dir, "upsweb.stop"), "");
    const exited = await Promise.race([new Promise((r) => server.on("exit", () => r(true))),
      sleep(15000).then(() => false)]);
    if (!exited) server.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function withService() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "cvx-websvc-"));
  const now = nowLocal();
  const counts = writeHistory(dir, now);
  const events = writeEvents(dir, now);
  const svc = startService(args["wine-run"], args.upssrv, dir, 150);
  const lines = svc.lines;
  let browser;
  try {
    const url = await svc.url;
    console.log("ok: the service serves its page at " + url);
    browser = await puppeteer.launch({
      executablePath: args.chromium, headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--lang=en-US"],
    });
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 900 });
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => document.getElementById("badge").getAttribute("data-state") === "mains" &&
      parseFloat(document.querySelector("#m-inputVoltage .num").textContent) > 100, { timeout: 30000 });
    const model = await page.$eval("#model", (e) => e.textContent);
    check(/T1 1400/.test(model), "live values from the simulated UPS: " + model);
    await page.waitForFunction((n) => document.getElementById("chart-volt").getAttribute("data-points") === String(n),
      { timeout: 10000 }, counts.hours);
    check(true, "plots draw the " + counts.hours + " prepared hourly records");
    const before = await page.$$eval("#events tr", (r) => r.length);
    check(before >= events, "event list shows the prepared and the service's events (" + before + ")");

    await page.waitForFunction(() => document.getElementById("badge").getAttribute("data-state") === "battery",
      { timeout: 60000, polling: 20 });
    const shownAt = Date.now();
    await page.waitForFunction(() => {
      const c = document.querySelector('#status [data-bit="stateBit3"]');
      return c && c.textContent === "On battery";
    }, { timeout: 5000 });
    check(true, "the simulated UPS's on-battery bit shown as \"On battery\"");
    const lost = await waitFor("the service's mains-lost line", () => lines.find((l) => /mains lost/.test(l)), 5000);
    const delay = shownAt - lineTime(lost);
    check(delay < 2000, "mains failure on the page " + delay + " ms after the service logged it");
    await page.waitForFunction(() => document.querySelector("#events tr").getAttribute("data-kind") === "mainsLost",
      { timeout: Math.max(100, 2000 - delay), polling: 20 });
    const after = await page.$$eval("#events tr", (r) => r.length);
    check(after > before, "event list grew by the mains failure (" + before + " -> " + after + ")");
    check(errors.length === 0, "no script errors" + (errors.length ? ": " + errors.join("; ") : ""));
    if (args.screenshot) {
      fs.mkdirSync(path.dirname(args.screenshot), { recursive: true });
      await page.screenshot({ path: args.screenshot, fullPage: true });
      console.log("screenshot: " + args.screenshot);
    }
  } finally {
    if (browser) await browser.close();
    await svc.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

(args.upssrv ? withService() : main()).then(() => console.log("page test passed"), (e) => {
  console.error(e.message || e);
  process.exitCode = 1;
});
