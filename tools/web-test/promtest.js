// A Prometheus server (Debian's) scrapes the monitoring service's /metrics.
//
// The service runs in its console under Wine on the simulated UPS, whose
// mains fail 12 seconds after the start (service.js); Prometheus runs from a
// scratch folder with a configuration of its own, scraping every second, on
// a free loopback port. The test asks Prometheus' HTTP API for the
// on-battery gauge until it reads 0, then until it reads 1, and reports how
// long after the service logged the failure the query showed it; the
// mains-lost counter must have counted it.
//
//   node promtest.js --wine-run cmake/wine-run --upssrv build/win64/bin/upssrv.exe
//                    --prometheus /usr/bin/prometheus
"use strict";
const fs = require("fs");
const http = require("http");
const net = require("net");
const os = require("os");
const path = require("path");
const { spawn } = require("child_process");
const { sleep, waitFor, lineTime, startService } = require("./service");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ["wine-run", "upssrv", "prometheus"])
  if (!args[need]) throw new Error("missing --" + need);

function check(cond, what) {
  if (!cond) throw new Error("FAILED: " + what);
  console.log("ok: " + what);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

function getJson(url) {
  return new Promise((resolve) => {
    const req = http.get(url, { timeout: 3000 }, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => {
        try { resolve(JSON.parse(body)); } catch (e) { resolve(null); }
      });
    });
    req.on("timeout", () => req.destroy());
    req.on("error", () => resolve(null));
  });
}

// The value of an instant query with one series; null when there is none.
async function queryValue(base, expr) {
  const j = await getJson(base + "/api/v1/query?query=" + encodeURIComponent(expr));
  if (!j || j.status !== "success" || j.data.result.length !== 1) return null;
  return j.data.result[0].value[1];
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "cvx-prom-"));
  const svc = startService(args["wine-run"], args.upssrv, dir, 150);
  let prom;
  try {
    const page = new URL(await svc.url);
    console.log("ok: the service serves its page at " + page.href);
    const port = await freePort();
    fs.writeFileSync(path.join(dir, "prometheus.yml"), [
      "global:", "  scrape_interval: 1s", "  scrape_timeout: 1s", "scrape_configs:",
      "  - job_name: upssrv", "    metrics_path: /metrics", "    static_configs:",
      "      - targets: ['" + page.host + "']", ""].join("\n"));
    prom = spawn(args.prometheus, ["--config.file=" + path.join(dir, "prometheus.yml"),
      "--storage.tsdb.path=" + path.join(dir, "data"), "--web.listen-address=127.0.0.1:" + port,
      "--log.level=warn"], { stdio: ["ignore", "ignore", "pipe"] });
    let promLog = "";
    prom.stderr.on("data", (d) => (promLog += d));
    prom.on("exit", (code) => { if (code) process.stderr.write(promLog); });
    const base = "http://127.0.0.1:" + port;

    await waitFor("the scrape to reach the service", async () =>
      (await queryValue(base, 'up{job="upssrv"}')) === "1", 60000);
    check(true, "Prometheus scrapes /metrics");
    const first = await waitFor("on-battery 0 with the link up", async () =>
      (await queryValue(base, "corvantix_ups_link_up")) === "1" &&
      (await queryValue(base, "corvantix_ups_on_battery")) === "0", 60000);
    check(first, "on mains: corvantix_ups_on_battery 0");
    const version = await getJson(base + "/api/v1/query?query=corvantix_build_info");
    check(version && version.data.result.length === 1 && version.data.result[0].metric.version,
      "build info labelled with the version " + (version && version.data.result[0].metric.version));

    await waitFor("on-battery 1", async () => (await queryValue(base, "corvantix_ups_on_battery")) === "1",
      90000);
    const shownAt = Date.now();
    const lost = await waitFor("the service's mains-lost line", () => svc.lines.find((l) => /mains lost/.test(l)),
      5000);
    const delay = shownAt - lineTime(lost);
    console.log("figure: the query showed the mains failure " + delay + " ms after the service logged it");
    // Generous: a hang, not a slow machine, fails here.
    check(delay < 30000, "on-battery gauge flipped to 1 (" + delay + " ms)");
    const counted = await waitFor("the mains-lost counter", async () =>
      Number(await queryValue(base, 'corvantix_events_total{kind="mainsLost"}')) >= 1, 10000);
    check(counted, "corvantix_events_total{kind=\"mainsLost\"} counted the failure");
  } finally {
    if (prom && prom.exitCode === null) {
      prom.kill("SIGTERM");
      const exited = await Promise.race([new Promise((r) => prom.on("exit", () => r(true))),
        sleep(10000).then(() => false)]);
      if (!exited) prom.kill("SIGKILL");
    }
    await svc.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().then(() => console.log("prometheus test passed"), (e) => {
  console.error(e.message || e);
  process.exitCode = 1;
});
