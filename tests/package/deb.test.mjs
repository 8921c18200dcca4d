// The Debian package that scripts/package puts in dist/: its fields and
// files at the project's version, lintian, desktop-file-validate and
// appstreamcli, the X class of the real window under Xvfb against the
// desktop entry's StartupWMClass, and an install by dpkg into a throwaway
// root, a start from there as a user would with a stand-in browser, and a
// removal that leaves the user's files. The machine's own packages are
// never touched: dpkg works on the throwaway root's database alone (as a
// user other than root, inside a user namespace of its own).
//   node --test deb.test.mjs <repository> <version>
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import zlib from "node:zlib";

import { base, post, until } from "../support.mjs";

const [repo, version] = process.argv.slice(2);
const debName = `kolvane_${version}_amd64.deb`;
const deb = path.join(repo, "dist", debName);
const root = fs.mkdtempSync(path.join(os.tmpdir(), "kolvane-deb-"));
const tree = path.join(root, "tree"); // the package's files, unpacked
const iconSizes = [16, 22, 24, 32, 48, 64, 96, 128, 192, 256];

function run(cmd, args, options = {}) {
  return spawnSync(cmd, args, { encoding: "utf8", maxBuffer: 1 << 26, ...options });
}

async function page() {
  try {
    const res = await fetch(base + "/");
    return res.ok ? await res.text() : null;
  } catch {
    return null;
  }
}

// The keys of a desktop entry's [Desktop Entry] group.
function desktopKeys(file) {
  const keys = {};
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const m = line.match(/^([A-Za-z0-9-]+(?:\[[^\]]+\])?)=(.*)$/);
    if (m) keys[m[1]] = m[2];
  }
  return keys;
}

let desktopFile; // the desktop entry's path inside the package

before(() => {
  assert.ok(fs.existsSync(deb), `${deb} (scripts/package deb makes it)`);
  const x = run("dpkg-deb", ["-x", deb, tree]);
  assert.equal(x.status, 0, x.stderr);
  const apps = fs.readdirSync(path.join(tree, "usr/share/applications"));
  assert.equal(apps.length, 1, apps.join(" "));
  desktopFile = path.join("/usr/share/applications", apps[0]);
});

after(() => {
  fs.rmSync(root, { recursive: true, force: true });
});

test("the package holds the program, its menu entry, icons and metadata, all at the project version", () => {
  const field = (name) => run("dpkg-deb", ["-f", deb, name]).stdout.trim();
  assert.equal(field("Package"), "kolvane");
  assert.equal(field("Version"), version);
  assert.equal(field("Architecture"), "amd64");
  const depends = field("Depends").split(/,\s*/);
  for (const want of [
    "chromium | microsoft-edge-stable | google-chrome-stable",
    "xdg-utils",
    "culmus",
    "fonts-noto-color-emoji",
    "fonts-droid-fallback",
  ]) {
    assert.ok(depends.includes(want), `Depends has ${want}: ${depends}`);
  }
  // What dpkg-shlibdeps found for the program.
  assert.ok(
    depends.some((d) => /^libc6 \(>= [0-9.]+\)$/.test(d)),
    `libc6 in ${depends}`,
  );
  assert.ok(
    depends.some((d) => d.startsWith("libstdc++6 ")),
    `libstdc++6 in ${depends}`,
  );

  const id = path.basename(desktopFile, ".desktop");
  const files = [
    "usr/bin/kolvane",
    `usr/share/applications/${id}.desktop`,
    `usr/share/metainfo/${id}.metainfo.xml`,
    "usr/share/man/man1/kolvane.1.gz",
    "usr/share/doc/kolvane/copyright",
    "usr/share/doc/kolvane/changelog.gz",
    ...iconSizes.map((s) => `usr/share/icons/hicolor/${s}x${s}/apps/kolvane.png`),
  ];
  for (const f of files) assert.ok(fs.statSync(path.join(tree, f)).isFile(), f);
  assert.equal(fs.statSync(path.join(tree, "usr/bin/kolvane")).mode & 0o777, 0o755);
  // Each icon is as large as its folder says (PNG header: width, height).
  for (const s of iconSizes) {
    const png = fs.readFileSync(
      path.join(tree, `usr/share/icons/hicolor/${s}x${s}/apps/kolvane.png`),
    );
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [s, s], `${s}x${s} icon`);
  }
  const keys = desktopKeys(path.join(tree, desktopFile));
  assert.equal(keys.Icon, "kolvane");
  assert.equal(keys.Exec, "kolvane");
  assert.equal(keys.Categories, "Education;");
  assert.ok(keys["Name[he]"] && keys["Comment[he]"]);

  // One version: the file name, the control file, the metadata's latest
  // release and the changelog's latest entry.
  const metainfo = fs.readFileSync(
    path.join(tree, `usr/share/metainfo/${id}.metainfo.xml`),
    "utf8",
  );
  assert.equal(metainfo.match(/<release version="([^"]+)"/)?.[1], version);
  assert.match(metainfo, /<p xml:lang="he">/);
  const changelog = zlib
    .gunzipSync(fs.readFileSync(path.join(tree, "usr/share/doc/kolvane/changelog.gz")))
    .toString();
  assert.ok(changelog.startsWith(`kolvane (${version}) `), changelog.split("\n")[0]);
});

test("lintian reports no errors", (t) => {
  const r = run("lintian", ["--fail-on", "error", "--info", deb]);
  t.diagnostic(`lintian: ${(r.stdout + r.stderr).trim() || "(nothing)"}`);
  assert.equal(r.status, 0, r.stdout + r.stderr);
});

test("desktop-file-validate and appstreamcli accept the menu entry and the metadata", (t) => {
  const d = run("desktop-file-validate", [path.join(tree, desktopFile)]);
  assert.equal(d.status, 0, d.stdout + d.stderr);
  assert.doesNotMatch(d.stdout + d.stderr, /error/i);
  const id = path.basename(desktopFile, ".desktop");
  const a = run("appstreamcli", [
    "validate",
    "--no-net",
    path.join(tree, `usr/share/metainfo/${id}.metainfo.xml`),
  ]);
  t.diagnostic(`appstreamcli: ${a.stdout.trim()}`);
  assert.equal(a.status, 0, a.stdout + a.stderr);
});

test("the real browser's window gets the class that the menu entry names (Chromium under Xvfb)", async (t) => {
  const wmClass = desktopKeys(path.join(tree, desktopFile)).StartupWMClass;
  assert.ok(wmClass, "the menu entry names a StartupWMClass");
  const home = path.join(root, "xhome");
  const bin = path.join(home, "bin");
  fs.mkdirSync(bin, { recursive: true });
  // Chromium itself, through a script that tells its process id (the
  // program starts it in a session of its own).
  const pidFile = path.join(home, "chromium.pid");
  fs.writeFileSync(
    path.join(bin, "chromium"),
    `#!/bin/sh\necho $$ > '${pidFile}'\nexec /usr/bin/chromium "$@"\n`,
    { mode: 0o755 },
  );

  const xvfb = spawn(
    "Xvfb",
    ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1400x1000x24"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  let program = null;
  try {
    const display = await new Promise((resolve, reject) => {
      let text = "";
      xvfb.stdio[3].on("data", (d) => {
        text += d;
        if (text.includes("\n")) resolve(`:${text.trim()}`);
      });
      xvfb.once("exit", () => reject(new Error("Xvfb ended")));
    });
    await until("port 47828 to be free", async () => (await page()) === null, 30_000);
    program = spawn(path.join(tree, "usr/bin/kolvane"), [], {
      stdio: "ignore",
      env: {
        HOME: home,
        PATH: `${bin}:/usr/bin:/bin`,
        DISPLAY: display,
        KOLVANE_TODAY: "2025-01-08",
      },
    });
    // The window: a mapped top-level window with a class.
    const found = await until(
      "the window",
      () => {
        const tops = run("xwininfo", ["-root", "-children"], { env: { DISPLAY: display } }).stdout;
        for (const id of tops.match(/^\s+0x[0-9a-f]+/gm) ?? []) {
          const info = run("xwininfo", ["-id", id.trim()], { env: { DISPLAY: display } }).stdout;
          if (!info.includes("IsViewable")) continue;
          const prop = run("xprop", ["-id", id.trim(), "WM_CLASS"], {
            env: { DISPLAY: display },
          }).stdout.trim();
          if (prop.includes("=")) return prop;
        }
        return null;
      },
      90_000,
    );
    t.diagnostic(`xprop: ${found}`);
    const [, instance, klass] = found.match(/= "([^"]*)", "([^"]*)"$/) ?? [];
    assert.ok(instance !== undefined, found);
    assert.equal(klass, wmClass);
  } finally {
    if (program) program.kill("SIGKILL");
    if (fs.existsSync(pidFile)) {
      try {
        process.kill(-Number(fs.readFileSync(pidFile, "utf8")), "SIGKILL");
      } catch {}
    }
    xvfb.kill("SIGKILL");
    await until("port 47828 to be free", async () => (await page()) === null, 30_000);
  }
});

// A throwaway root with an empty package database of its own, and dpkg
// on it: the package's Depends are not there, so they are not asked for.
const system = path.join(root, "system");
for (const dir of ["var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log"]) {
  fs.mkdirSync(path.join(system, dir), { recursive: true });
}
fs.writeFileSync(path.join(system, "var/lib/dpkg/status"), "");
function dpkg(...args) {
  const command = [
    "dpkg",
    `--root=${system}`,
    `--log=${path.join(system, "var/log/dpkg.log")}`,
    "--force-depends",
    ...args,
  ];
  if (process.getuid() !== 0) command.unshift("unshare", "--map-root-user");
  return run(command[0], command.slice(1), { cwd: repo });
}
const installed = () =>
  run("dpkg-query", [
    `--admindir=${path.join(system, "var/lib/dpkg")}`,
    "-W",
    "-f=${Status}",
    "kolvane",
  ]).stdout.includes("install ok installed");

test(
  "installed by dpkg it starts from its menu entry, serves its page and opens its window; " +
    "removed, it leaves the user's plans, settings and PDFs",
  async () => {
    const home = path.join(root, "home");
    const bin = path.join(home, "bin");
    fs.mkdirSync(bin, { recursive: true });
    // The tests' stand-in browser records its arguments and writes the PDF
    // it is asked for.
    const log = path.join(bin, "chromium.log");
    fs.copyFileSync(path.join(repo, "tests", "stand-in-browser.sh"), path.join(bin, "chromium"));
    fs.chmodSync(path.join(bin, "chromium"), 0o755);
    fs.writeFileSync(path.join(bin, "pdf-bytes"), "2000\n");
    let program = null;
    try {
      const r = dpkg("--install", `./dist/${debName}`);
      assert.equal(r.status, 0, r.stdout + r.stderr);
      assert.ok(installed());
      const entry = desktopKeys(path.join(system, desktopFile));

      await until("port 47828 to be free", async () => (await page()) === null, 30_000);
      // The menu entry's command, found on PATH as the desktop would: the
      // throwaway root's bin folder stands where /usr/bin would.
      program = spawn(entry.Exec, [], {
        stdio: "ignore",
        env: {
          HOME: home,
          PATH: `${bin}:${path.join(system, "usr/bin")}:/usr/bin:/bin`,
          KOLVANE_TODAY: "2025-01-08",
        },
      });
      const text = await until("the page", page);
      assert.ok(text.includes(`גרסה ${version}`), "the about dialog shows the version");
      const token = text.match(/'([0-9a-f]{48})'/)?.[1];
      assert.ok(token, "the page carries the token");
      const window = (
        await until("the window", () => fs.existsSync(log) && fs.readFileSync(log, "utf8"))
      ).split("\n");
      assert.equal(window[0], `--app=${base}/`);
      assert.ok(window.includes(`--class=${entry.StartupWMClass}`), window.join(" "));

      // The user's own files.
      assert.equal((await post(token, "/api/accept", {})).status, 200);
      const saved = await post(token, "/api/plan/save", {
        name: "ברכות",
        items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
        start: "2025-01-05",
        mode: "date",
        target: "2025-01-13",
      });
      assert.equal(saved.status, 200, saved.text);
      const planFile = path.join(
        home,
        ".local/share/Kolvane/plans",
        `${JSON.parse(saved.text).plan.id}.json`,
      );
      const exported = await post(token, "/api/pdf", {
        id: JSON.parse(saved.text).plan.id,
        kind: "calendar",
      });
      assert.equal(exported.status, 200, exported.text);
      const pdf = path.join(home, "Documents/סיומים", JSON.parse(exported.text).name);
      const settings = path.join(home, ".config/Kolvane/settings.json");
      const before = [planFile, settings, pdf].map((f) => fs.readFileSync(f));
      program.kill("SIGKILL");
      program = null;

      const removed = dpkg("--remove", "kolvane");
      assert.equal(removed.status, 0, removed.stdout + removed.stderr);
      assert.ok(!installed());
      assert.ok(!fs.existsSync(path.join(system, "usr/bin/kolvane")));
      assert.ok(!fs.existsSync(path.join(system, desktopFile)));
      assert.deepEqual(
        [planFile, settings, pdf].map((f) => fs.readFileSync(f)),
        before,
      );
    } finally {
      if (program) program.kill("SIGKILL");
      await until("port 47828 to be free", async () => (await page()) === null, 30_000);
    }
  },
);
