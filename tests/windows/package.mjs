// What Windows users are handed, under Wine in a fresh prefix (its user
// folders inside the test's own folder): the installer, installed and
// uninstalled silently as a user would, the program it installs run with a
// stand-in msedge.exe, and the zip of the single program file.
//   node --test package.mjs <setup.exe> <zip> <kolvane.exe> <fake_edge.exe>
//                           <wine64 loader> <version>
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { base, portAnswers, post, tokenIn, until } from "../support.mjs";
import { winePrefix } from "./wine.mjs";

const [setup, zip, exe, fakeEdge, loader, version] = process.argv.slice(2);
const prefix = winePrefix(loader, "setup");
const { root, home, env, wine } = prefix;
const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvane";
const shortcutName = "קולבנה.lnk";

let user; // the Wine user's name: C:\users\<user>
let unix; // that user's folders as Linux paths
let win; // the same folders as Windows paths
let edgeDir; // the stand-in Edge's folder

// The uninstall entry's values, read through reg export (UTF-16); null
// when there is no entry.
function uninstallEntry() {
  const file = path.join(root, "entry.reg");
  fs.rmSync(file, { force: true });
  const r = wine(["reg", "export", uninstallKey, "Z:" + file.replaceAll("/", "\\"), "/y"]);
  if (r.status !== 0 || !fs.existsSync(file)) return null;
  const values = {};
  const text = fs
    .readFileSync(file)
    .toString("utf16le")
    .replace(/^\uFEFF/, "");
  for (const m of text.matchAll(/^"([^"]+)"=(?:"((?:[^"\\]|\\.)*)"|(dword:[0-9a-f]+))\r?$/gm)) {
    values[m[1]] = m[3] ?? m[2].replace(/\\(.)/g, "$1");
  }
  return values;
}

// Whether a shortcut file points at the installed program (a .lnk holds
// its target's path, in UTF-16 or the ANSI code page).
function pointsAtProgram(lnk) {
  const bytes = fs.readFileSync(lnk);
  const target = `${win.programs}\\kolvane.exe`;
  return (
    bytes.includes(Buffer.from(target, "utf16le")) || bytes.includes(Buffer.from(target, "latin1"))
  );
}

before(() => {
  fs.mkdirSync(home);
  prefix.keep();
  // The shell's browser opens nothing.
  wine([
    "reg",
    "add",
    "HKCU\\Software\\Wine\\WineBrowser",
    "/v",
    "Browsers",
    "/d",
    "/bin/true",
    "/f",
  ]);
  const { drive, folder: profile, ...folders } = prefix.profile();
  user = folders.user;
  unix = {
    ...folders,
    desktop: path.join(profile, "Desktop"),
    programs: path.join(profile, "AppData", "Local", "Programs", "Kolvane"),
    startMenu: path.join(
      profile,
      "AppData",
      "Roaming",
      "Microsoft",
      "Windows",
      "Start Menu",
      "Programs",
    ),
  };
  assert.ok(fs.realpathSync(unix.documents).startsWith(root));
  assert.ok(fs.realpathSync(unix.desktop).startsWith(root));
  win = { programs: `C:\\users\\${user}\\AppData\\Local\\Programs\\Kolvane` };
  edgeDir = path.join(drive, "Program Files", "Microsoft", "Edge", "Application");
  fs.mkdirSync(edgeDir, { recursive: true });
  fs.copyFileSync(fakeEdge, path.join(edgeDir, "msedge.exe"));
});

after(async () => {
  await prefix.stop();
  fs.rmSync(root, { recursive: true, force: true });
});

let token;
let planId;
let pdf;

test("the installer and the zip carry the version in their names; the zip holds the program alone", () => {
  assert.equal(path.basename(setup), `Kolvane-Setup-${version}.exe`);
  assert.equal(path.basename(zip), `Kolvane-${version}-windows.zip`);
  const list = spawnSync("unzip", ["-Z1", zip], { encoding: "utf8" });
  assert.equal(list.status, 0, list.stderr);
  assert.deepEqual(
    list.stdout.split("\n").filter((l) => l !== ""),
    ["kolvane.exe"],
  );
  const inside = spawnSync("unzip", ["-p", zip, "kolvane.exe"], { maxBuffer: 1 << 28 });
  assert.ok(inside.stdout.equals(fs.readFileSync(exe)), "the zip holds the built program");
});

test("a silent install puts the program, its shortcuts and its uninstall entry in place", () => {
  const r = wine([setup, "/S"]);
  assert.equal(r.status, 0);
  assert.deepEqual(fs.readdirSync(unix.programs).sort(), ["kolvane.exe", "uninstall.exe"]);
  assert.ok(fs.readFileSync(path.join(unix.programs, "kolvane.exe")).equals(fs.readFileSync(exe)));
  for (const lnk of [
    path.join(unix.startMenu, shortcutName),
    path.join(unix.desktop, shortcutName),
  ]) {
    assert.ok(fs.existsSync(lnk), `${lnk} is there`);
    assert.ok(pointsAtProgram(lnk), `${lnk} points at the program`);
  }
  const entry = uninstallEntry();
  assert.ok(entry, "an uninstall entry");
  assert.equal(entry.DisplayName, "קולבנה");
  assert.equal(entry.DisplayVersion, version);
  assert.equal(entry.Publisher, "Orvanta");
  assert.equal(entry.DisplayIcon, `${win.programs}\\kolvane.exe,0`);
  assert.equal(entry.QuietUninstallString, `"${win.programs}\\uninstall.exe" /S`);
  // Nothing outside the user's profile, so no administrator was needed.
  assert.ok(!fs.existsSync(path.join(env.WINEPREFIX, "drive_c", "Program Files", "Kolvane")));
});

test("the installed program opens its window and serves its page at its version", async () => {
  await until("port 47828 to be free", async () => !(await portAnswers()), 30_000);
  prefix.start([`${win.programs}\\kolvane.exe`]);
  await until("the server", portAnswers);
  const page = await (await fetch(base + "/")).text();
  assert.ok(page.includes(`גרסה ${version}`), "the about dialog shows the version");
  token = tokenIn(page);
  assert.ok(token, "the page carries the token");
  const calls = path.join(edgeDir, "calls.txt");
  const first = await until(
    "the window",
    () => fs.existsSync(calls) && fs.readFileSync(calls, "utf8"),
  );
  assert.equal(first.split("\n")[0], `--app=${base}/`);

  // The user's own files: a plan, the settings and a PDF.
  assert.equal((await post(token, "/api/accept", {})).status, 200);
  const saved = await post(token, "/api/plan/save", {
    name: "ברכות",
    items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
    start: "2025-01-05",
    mode: "date",
    target: "2025-01-13",
  });
  assert.equal(saved.status, 200, saved.text);
  planId = JSON.parse(saved.text).plan.id;
  const exported = await post(token, "/api/pdf", { id: planId, kind: "calendar" });
  assert.equal(exported.status, 200, exported.text);
  pdf = path.join(unix.documents, "סיומים", JSON.parse(exported.text).name);
  assert.ok(fs.existsSync(pdf));
  await prefix.stop();
});

test("a silent uninstall removes the program and its shortcuts and leaves the plans, settings and PDFs", async () => {
  const r = wine([`${win.programs}\\uninstall.exe`, "/S"]);
  assert.equal(r.status, 0);
  // The uninstaller runs on from a copy of itself in the temporary folder.
  await until("the program folder to go", () => !fs.existsSync(unix.programs), 60_000);
  await until("the uninstall entry to go", () => uninstallEntry() === null, 60_000);
  assert.ok(!fs.existsSync(path.join(unix.startMenu, shortcutName)));
  assert.ok(!fs.existsSync(path.join(unix.desktop, shortcutName)));
  assert.ok(fs.existsSync(path.join(unix.local, "Programs")), "the shared Programs folder stays");

  assert.equal(
    JSON.parse(fs.readFileSync(path.join(unix.local, "Kolvane", "plans", `${planId}.json`), "utf8"))
      .id,
    planId,
  );
  assert.match(
    fs.readFileSync(path.join(unix.roaming, "Kolvane", "settings.json"), "utf8"),
    /"accepted": true/,
  );
  assert.equal(fs.statSync(pdf).size, 2000);
});
