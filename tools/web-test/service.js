// What the browser and Prometheus tests share: small waiting helpers and the
// monitoring service in its console under Wine, on the simulated UPS
// (simport.dll) with a scenario whose mains fail after 12 seconds and come
// back after 60, its status page on a free loopback port.
"use strict";
const fs = require("fs");
const path = require("path");
const { spawn } = require("child_process");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const winPath = (p) => "Z:" + p.replace(/\//g, "\\");

async function waitFor(what, fn, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error("FAILED: timed out waiting for " + what);
    await sleep(50);
  }
}

// The service's console line "[hh:mm:ss.mmm] ..." as a time of today (ms).
function lineTime(line) {
  const m = /^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\]/.exec(line);
  if (!m) return null;
  const d = new Date();
  d.setHours(+m[1], +m[2], +m[3], +m[4]);
  return d.getTime();
}

// Starts upssrv in dir; returns {lines, url (a promise of the page's
// address), stop()}.
function startService(wineRun, upssrv, dir, seconds) {
  fs.writeFileSync(path.join(dir, "upssrv.cfg"), "[OPTIONS]\r\nPORTLIB=simport.dll\r\n");
  fs.writeFileSync(path.join(dir, "scenario.cfg"), [
    "[UPS]", "FAMILY = 1", "SUBMODEL = 1", "AUTONOMY = 600", "RECHARGE = 600", "",
    "[START]", "MAINS = 1", "LOAD = 45", "CHARGE = 100", "TEMPERATURE = 31", "",
    "[EVENTS]", "12 = MAINS OFF", "60 = MAINS ON", ""].join("\r\n"));
  const env = Object.assign({}, process.env, { SIMPORT_SCENARIO: winPath(path.join(dir, "scenario.cfg")) });
  const service = spawn(wineRun, [upssrv, "--console", winPath(dir), "--addr", "127.0.0.1", "--port", "0",
    "--http-port", "0", "--seconds", String(seconds)], { stdio: ["pipe", "pipe", "pipe"], env });
  const lines = [];
  let partial = "";
  service.stdout.on("data", (d) => {
    partial += d.toString("latin1");
    const parts = partial.split(/\r?\n/);
    partial = parts.pop();
    parts.forEach((l) => lines.push(l));
  });
  service.stderr.on("data", (d) => process.stderr.write(d));
  const url = waitFor("the service's page address", () => {
    const l = lines.find((x) => /status page http:/.test(x));
    return l && l.slice(l.indexOf("http:"));
  }, 90000);
  async function stop() {
    service.stdin.end("quit\n");
    const exited = await Promise.race([new Promise((r) => service.on("exit", () => r(true))),
      sleep(20000).then(() => false)]);
    if (!exited) service.kill();
  }
  return { lines, url, stop };
}

module.exports = { sleep, winPath, waitFor, lineTime, startService };
