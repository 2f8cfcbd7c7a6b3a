// The status page's script: polls the JSON endpoints of the service that
// serves it and draws the state, the events and the history plots.
// Timestamps from the service are local times counted as seconds since 1970,
// so they are shown with UTC getters, unchanged.
(function () {
  "use strict";
  var strings = {};
  var langIndex = 0;
  var range = "hour";
  var plots = {};
  var lastState = null;
  var lastEventsKey = "";
  var eventKinds = {
    linkLost: 1535, linkBack: 1536, mainsLost: 1537, mainsBack: 1538, lowBattery: 1539,
    shutdown: 1540, shutdownCancelled: 1541, upsCommand: 1542, settingsReloaded: 1543,
    batteryTest: 1544, batteryTestResult: 1545, serviceStarted: 1546, serviceStopped: 1547,
    clientRefused: 1548
  };
  var eventClass = {
    linkLost: "bad", mainsLost: "warn", lowBattery: "bad", shutdown: "bad",
    mainsBack: "good", linkBack: "good", shutdownCancelled: "good"
  };
  // The status bits a person can read: [text id, English, class]. The
  // others go to the details view under their own names.
  var statusLabels = {
    linkUp: [1567, "Connected", "good"], stateBit3: [1568, "On battery", "warn"],
    outputOff: [1569, "Output off", "bad"], stateBit5: [1570, "Charging", ""],
    standby: [1571, "Standby", "bad"], eventBit0: [1572, "Input voltage out of range", "warn"],
    eventBit1: [1573, "Overload", "bad"], eventBit1Alt: [1573, "Overload", "bad"],
    eventBit2: [1574, "Battery low", "bad"], eventBit3: [1575, "Over-temperature", "bad"],
    inputAbsent: [1576, "Mains absent", "warn"], eventBit6: [1577, "Battery exhausted", "bad"],
    countdownActive: [1578, "Shutdown countdown running", "warn"],
    stateBit7: [1579, "Battery test running", ""]
  };
  var reasons = { autonomy: 1549, lowBattery: 1550, scheduled: 1551, local: 1552, command: 1553 };
  var measures = [
    ["inputVoltage", 1505], ["outputVoltage", 1506], ["outputFrequency", 1509],
    ["outputCurrent", 1507], ["outputPower", 1508], ["load", 1513],
    ["batteryVoltage", 1510], ["batteryCharge", 1511], ["temperature", 1512]
  ];

  function $(id) { return document.getElementById(id); }
  function T(id, fallback) { return strings[id] || fallback || ""; }
  function pad(n) { return (n < 10 ? "0" : "") + n; }
  function fmtTime(t) {
    if (t === null || t === undefined || t < 0) return T(1516, "-");
    var d = new Date(t * 1000);
    return pad(d.getUTCDate()) + "/" + pad(d.getUTCMonth() + 1) + "/" + d.getUTCFullYear() + " " +
      pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes()) + ":" + pad(d.getUTCSeconds());
  }
  function fmtSeconds(s) {
    if (s === null || s === undefined || s < 0) return T(1516, "-");
    var h = Math.floor(s / 3600), m = Math.floor(s % 3600 / 60), r = s % 60;
    return (h ? h + ":" + pad(m) : m) + ":" + pad(r);
  }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function getJson(url) {
    var ctl = new AbortController();
    var timer = setTimeout(function () { ctl.abort(); }, 4000);
    return fetch(url, { signal: ctl.signal, cache: "no-store" }).then(function (r) {
      clearTimeout(timer);
      if (!r.ok) throw new Error(url + ": " + r.status);
      return r.json();
    });
  }

  function applyStrings() {
    document.querySelectorAll("[data-t]").forEach(function (e) {
      var s = strings[e.getAttribute("data-t")];
      if (s) e.textContent = s;
    });
    document.title = T(1500, "UPS");
  }

  function loadLang(index) {
    return getJson("/api/lang?lang=" + index).then(function (j) {
      strings = j.strings;
      langIndex = j.lang;
      var sel = $("lang");
      sel.textContent = "";
      j.languages.forEach(function (l) {
        var o = el("option", "", l.name);
        o.value = l.index;
        if (l.index === j.lang) o.selected = true;
        sel.appendChild(o);
      });
      applyStrings();
      buildMeasures();
      lastEventsKey = "";
      if (lastState) showState(lastState);
      refreshEvents();
      refreshSchedule();
    });
  }

  function buildMeasures() {
    var box = $("measures");
    box.textContent = "";
    measures.forEach(function (m) {
      var card = el("div", "measure");
      card.id = "m-" + m[0];
      card.appendChild(el("div", "label", T(m[1], m[0])));
      var v = el("div", "value");
      v.appendChild(el("span", "num", "-"));
      v.appendChild(el("span", "unit", ""));
      card.appendChild(v);
      if (m[0] === "batteryCharge" || m[0] === "load") {
        var bar = el("div", "bar");
        bar.appendChild(el("i"));
        card.appendChild(bar);
      }
      box.appendChild(card);
    });
  }

  function showState(s) {
    lastState = s;
    var badge = $("badge");
    var state = !s.haveUps || !s.link ? "nolink" : s.onBattery ? "battery" : "mains";
    badge.setAttribute("data-state", state);
    badge.textContent = state === "nolink" ? T(1503, "No answer from the UPS")
      : state === "battery" ? T(1502, "On battery") + (s.onBatterySince !== null ?
        " \u00b7 " + T(1566, "since") + " " + fmtTime(s.onBatterySince).slice(11) : "")
      : T(1501, "On mains");
    $("model").textContent = s.model.name + "  \u00b7  " + T(1559, "Model") + " " + s.model.family +
      "/" + s.model.subModel + "  \u00b7  " + T(1561, "Rated power") + " " + s.model.ratedPower +
      " VA  \u00b7  " + T(1560, "Firmware") + " " + s.model.firmware;
    measures.forEach(function (m) {
      var card = $("m-" + m[0]);
      var v = s.measurements[m[0]];
      if (!card || !v) return;
      card.querySelector(".num").textContent = v.value === null ? "-" : v.value.toFixed(1);
      card.querySelector(".unit").textContent = v.unit === "C" ? "\u00b0C" : v.unit;
      var bar = card.querySelector(".bar i");
      if (bar) bar.style.width = Math.max(0, Math.min(100, v.value || 0)) + "%";
    });
    var shown = {};
    var named = [], unnamed = [];
    s.status.forEach(function (n) {
      var l = statusLabels[n];
      if (!l) { unnamed.push(n); return; }
      if (shown[l[0]]) return;
      shown[l[0]] = true;
      named.push({ text: T(l[0], l[1]), cls: "chip " + l[2], bit: n });
    });
    chips($("status"), named);
    chips($("faults"), s.faults.length ? [{ text: T(1581, "The UPS reports a fault"), cls: "chip fault",
      bit: "faults" }] : []);
    chips($("bits"), unnamed.concat(s.faults).map(function (n) {
      return { text: n, cls: "chip raw", bit: n };
    }));
    definitions($("timers"), [
      [T(1518, "Shutdown countdown"), fmtSeconds(s.timers.shutdownCountdown)],
      [T(1519, "Programmed power-on"), fmtSeconds(s.timers.powerOnTimer)],
      [T(1520, "Programmed power-off"), fmtSeconds(s.timers.powerOffTimer)]
    ]);
    var sd = $("shutdown");
    sd.hidden = !s.shutdown;
    if (s.shutdown)
      $("shutdown-text").textContent = " \u2014 " + T(1562, "Reason") + ": " +
        T(reasons[s.shutdown.reason], s.shutdown.reason) + ", " + fmtSeconds(s.shutdown.left) +
        " " + T(1563, "left");
    $("updated").textContent = fmtTime(s.time);
  }

  // items: {text, cls, bit}; the bit's name goes to data-bit.
  function chips(box, items) {
    box.textContent = "";
    if (!items.length) box.appendChild(el("span", "muted", T(1516, "None")));
    items.forEach(function (i) {
      var c = el("span", i.cls, i.text);
      c.setAttribute("data-bit", i.bit);
      box.appendChild(c);
    });
  }

  function definitions(dl, rows) {
    dl.textContent = "";
    rows.forEach(function (r) {
      dl.appendChild(el("dt", "", r[0]));
      dl.appendChild(el("dd", "", r[1]));
    });
  }

  function refreshState() {
    getJson("/api/state").then(showState, function () {
      var badge = $("badge");
      badge.setAttribute("data-state", "offline");
      badge.textContent = T(1504, "No connection to the service");
    }).then(function () { setTimeout(refreshState, 1000); });
  }

  function eventText(e) {
    var parts = [];
    if (e.reason) parts.push(T(1562, "Reason") + ": " + T(reasons[e.reason], e.reason));
    if (e.kind === "batteryTestResult") parts.push(e.value ? T(1554, "passed") : T(1555, "failed"));
    if (e.text) parts.push(e.text);
    return parts.join(" \u00b7 ");
  }

  function refreshEvents() {
    return getJson("/api/events?limit=100").then(function (j) {
      var key = langIndex + ":" + j.total + ":" + (j.events.length ? j.events[0].t : 0);
      if (key === lastEventsKey) return;
      lastEventsKey = key;
      var body = $("events");
      body.textContent = "";
      j.events.forEach(function (e) {
        var tr = el("tr", eventClass[e.kind] || "");
        tr.setAttribute("data-kind", e.kind);
        tr.appendChild(el("td", "", fmtTime(e.t)));
        tr.appendChild(el("td", "", T(eventKinds[e.kind], e.kind)));
        tr.appendChild(el("td", "", eventText(e)));
        body.appendChild(tr);
      });
    }, function () {});
  }

  function refreshSchedule() {
    return getJson("/api/schedule").then(function (s) {
      definitions($("schedule"), [
        [T(1522, "Next power-off"), fmtTime(s.nextPowerOff)],
        [T(1523, "Next power-on"), fmtTime(s.nextPowerOn)],
        [T(1524, "Next battery discharge"), fmtTime(s.nextDischarge)]
      ]);
    }, function () {});
  }

  // Tick labels on the time axis: 24-hour clock, day and month as the
  // range needs them.
  function axisTime(t) {
    var d = new Date(t * 1000);
    var day = pad(d.getUTCDate()) + "/" + pad(d.getUTCMonth() + 1);
    if (range === "month") return pad(d.getUTCMonth() + 1) + "/" + d.getUTCFullYear();
    if (range === "day") return day;
    var hm = pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes());
    return d.getUTCHours() === 0 ? hm + "\n" + day : hm;
  }

  function chartWidth() {
    return Math.max(300, $("chart-volt").parentNode.clientWidth);
  }

  function makePlot(id, series, data, unit) {
    var box = $(id);
    if (plots[id]) plots[id].destroy();
    box.textContent = "";
    var opts = {
      width: chartWidth(), height: 180,
      tzDate: function (ts) { return uPlot.tzDate(new Date(ts * 1e3), "Etc/UTC"); },
      cursor: { drag: { x: true, y: false } },
      legend: { live: true },
      scales: { x: { time: true } },
      axes: [
        { values: function (u, splits) { return splits.map(axisTime); } },
        { values: function (u, vals) { return vals.map(function (v) { return v + " " + unit; }); }, size: 60 }
      ],
      series: [{ value: function (u, ts) { return ts === null ? "--" : fmtTime(ts); } }].concat(series)
    };
    plots[id] = new uPlot(opts, data, box);
    box.setAttribute("data-points", data[0].length);
  }

  function refreshHistory() {
    return getJson("/api/history?range=" + range).then(function (h) {
      $("nohistory").hidden = h.t.length > 0;
      makePlot("chart-volt", [
        { label: T(1505, "Input voltage"), stroke: "#2563eb", width: 2 },
        { label: T(1506, "Output voltage"), stroke: "#16a34a", width: 2 }
      ], [h.t, h.inputVoltage, h.outputVoltage], "V");
      makePlot("chart-pct", [
        { label: T(1513, "Load"), stroke: "#d97706", width: 2 },
        { label: T(1511, "Battery charge"), stroke: "#7c3aed", width: 2 }
      ], [h.t, h.load, h.charge], "%");
      makePlot("chart-temp", [
        { label: T(1512, "Temperature"), stroke: "#dc2626", width: 2 }
      ], [h.t, h.temperature], "\u00b0C");
    }, function () {});
  }

  function init() {
    var stored = parseInt(localStorage.getItem("upsLang"), 10);
    var nav = (navigator.language || "en").toLowerCase();
    var first = !isNaN(stored) ? stored : nav.indexOf("pt") === 0 ? 0 : nav.indexOf("es") === 0 ? 2 : 1;
    buildMeasures();
    $("lang").addEventListener("change", function (e) {
      var i = parseInt(e.target.value, 10);
      localStorage.setItem("upsLang", i);
      loadLang(i).then(refreshHistory);
    });
    document.querySelectorAll("#ranges button").forEach(function (b) {
      b.addEventListener("click", function () {
        range = b.getAttribute("data-range");
        document.querySelectorAll("#ranges button").forEach(function (o) {
          o.classList.toggle("on", o === b);
        });
        refreshHistory();
      });
    });
    window.addEventListener("resize", function () {
      Object.keys(plots).forEach(function (k) { plots[k].setSize({ width: chartWidth(), height: 180 }); });
    });
    loadLang(first).catch(function () {}).then(function () {
      refreshState();
      refreshHistory();
      setInterval(refreshEvents, 1000);
      setInterval(refreshSchedule, 10000);
      setInterval(refreshHistory, 60000);
    });
  }

  init();
})();
