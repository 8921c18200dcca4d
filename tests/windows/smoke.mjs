// kolvane.exe under Wine, driven from Linux over loopback. A fresh Wine
// prefix (its user folders inside the test's own folder) holds stand-in
// msedge.exe copies that record their arguments and write the PDF they are
// asked for; the shell's browser is a recorder script, so nothing opens.
//   node --test smoke.mjs <kolvane.exe> <fake_edge.exe> <wine64 loader>
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { base, portAnswers, post, tokenIn, until } from "../support.mjs";
import { winePrefix } from "./wine.mjs";

const [exe, fakeEdge, loader] = process.argv.slice(2);
const prefix = winePrefix(loader, "wine");
const { root, home, env, wine } = prefix;
const browserLog = path.join(root, "browser.log");

let user; // the Wine user's name: C:\users\<user>
let unix; // that user's folders as Linux paths
let edges; // the stand-in Edge folders: Program Files, LocalAppData

// Starts kolvane.exe and waits until it serves; answers its token.
async function startProgram() {
  // A program of an earlier test may still be on its way out.
  await until("port 47828 to be free", async () => !(await portAnswers()), 30_000);
  prefix.start([exe]);
  await until("the server", portAnswers);
  const page = await (await fetch(base + "/")).text();
  const token = tokenIn(page);
  assert.ok(token, "the page carries the token");
  return token;
}

function calls(dir) {
  const file = path.join(dir, "calls.txt");
  if (!fs.existsSync(file)) return [];
  return fs
    .readFileSync(file, "utf8")
    .split(".\n")
    .filter((c) => c !== "")
    .map((c) => c.slice(0, -1).split("\n"));
}

before(() => {
  fs.mkdirSync(home);
  fs.writeFileSync(
    path.join(root, "browser.sh"),
    `#!/bin/sh\nprintf '%s\\n' "$@" >> '${browserLog}'\n`,
    { mode: 0o755 },
  );
  // Creating the prefix takes a while; the server then stays for the test.
  prefix.keep();
  wine([
    "reg",
    "add",
    "HKCU\\Software\\Wine\\WineBrowser",
    "/v",
    "Browsers",
    "/d",
    path.join(root, "browser.sh"),
    "/f",
  ]);
  const { drive, ...folders } = prefix.profile();
  user = folders.user;
  unix = folders;
  // The Documents folder must not be the real user's (Wine links it to HOME).
  assert.ok(fs.realpathSync(unix.documents).startsWith(root));
  edges = {
    programFiles: path.join(drive, "Program Files", "Microsoft", "Edge", "Application"),
    local: path.join(unix.local, "Microsoft", "Edge", "Application"),
  };
  for (const dir of Object.values(edges)) {
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(fakeEdge, path.join(dir, "msedge.exe"));
  }
});

after(async () => {
  await prefix.stop();
  fs.rmSync(root, { recursive: true, force: true });
});

const winLocal = () => `C:\\users\\${user}\\AppData\\Local`;
let token;
let planId;
let firstPdf;

test("the window opens in the first Edge of the lookup order", async () => {
  token = await startProgram();
  const [call] = await until(
    "the window",
    () => calls(edges.programFiles).length && calls(edges.programFiles),
  );
  assert.deepEqual(call, [
    `--app=${base}/`,
    `--user-data-dir=${winLocal()}\\Kolvane\\window`,
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-features=Translate",
    "--window-size=1280,860",
  ]);
  assert.deepEqual(calls(edges.local), []);
});

test("a plan is saved and opened, and the files land in the profile", async () => {
  assert.equal((await post(token, "/api/accept", {})).status, 200);
  const plan = {
    name: "ברכות",
    items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
    start: "2025-01-05",
    mode: "date",
    target: "2025-01-13",
  };
  const saved = await post(token, "/api/plan/save", plan);
  assert.equal(saved.status, 200, saved.text);
  planId = JSON.parse(saved.text).plan.id;
  assert.match(planId, /^[0-9a-f]{16}$/);

  const opened = await post(token, "/api/plan", { id: planId });
  assert.equal(opened.status, 200, opened.text);
  assert.equal(JSON.parse(opened.text).plan.name, "ברכות");
  assert.equal((await post(token, "/api/remember", { id: planId })).status, 200);

  const file = path.join(unix.local, "Kolvane", "plans", `${planId}.json`);
  const onDisk = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.equal(onDisk.id, planId);
  assert.equal(onDisk.items[0].name, "ברכות");
  assert.equal(
    fs.readFileSync(path.join(unix.roaming, "Kolvane", "settings.json"), "utf8"),
    `{\n  "accepted": true,\n  "last": "${planId}"\n}`,
  );
});

test("a second start hands over to the running instance", async () => {
  const second = spawn(loader, [exe], { env, stdio: "ignore" });
  const code = await new Promise((r) => second.once("exit", r));
  assert.equal(code, 0);
  const all = await until(
    "the second window",
    () => calls(edges.programFiles).length >= 2 && calls(edges.programFiles),
  );
  assert.equal(all[1][0], `--app=${base}/`);
  const page = await (await fetch(base + "/")).text();
  assert.ok(page.includes(`'${token}'`), "the first instance still serves");
});

test("a PDF is exported into סיומים under Documents", async () => {
  const before = calls(edges.programFiles).length;
  const res = await post(token, "/api/pdf", { id: planId, kind: "calendar" });
  assert.equal(res.status, 200, res.text);
  const { name, path: winPath } = JSON.parse(res.text);
  assert.ok(name.startsWith("לוח לימוד - ") && name.endsWith(".pdf"), name);
  assert.equal(winPath, `C:\\users\\${user}\\Documents\\סיומים\\${name}`);

  const call = calls(edges.programFiles)[before];
  assert.deepEqual(call.slice(0, 7), [
    "--headless=new",
    "--disable-gpu",
    "--no-first-run",
    "--no-pdf-header-footer",
    "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup",
    "--disable-pdf-tagging",
    `--user-data-dir=${winLocal()}\\Kolvane\\pdf`,
  ]);
  // The browser prints into a private folder of its own, through a key of
  // the export's own.
  const printTo = call[7].replace("--print-to-pdf=", "");
  assert.ok(
    printTo.startsWith(`${winLocal()}\\Kolvane\\tmp-`) && printTo.endsWith("\\sheet.pdf"),
    printTo,
  );
  assert.match(call[8], new RegExp(`^${base}/print\\?k=[0-9a-f]{48}$`));
  assert.notEqual(call[8], `${base}/print?k=${token}`);
  assert.equal(call.length, 9);
  assert.deepEqual(
    fs.readdirSync(path.join(unix.local, "Kolvane")).filter((n) => n.startsWith("tmp-")),
    [],
  );
  const folder = path.join(unix.documents, "סיומים");
  assert.deepEqual(fs.readdirSync(folder), [name]);
  assert.equal(fs.statSync(path.join(folder, name)).size, 2000);
  firstPdf = name;
});

test("a PDF under 1000 bytes is refused and leaves nothing behind", async () => {
  fs.writeFileSync(path.join(edges.programFiles, "pdfbytes.txt"), "500");
  const res = await post(token, "/api/pdf", { id: planId, kind: "calendar" });
  assert.equal(res.status, 400);
  assert.match(res.text, /^לא הצלחנו ליצור PDF/);
  assert.deepEqual(fs.readdirSync(path.join(unix.documents, "סיומים")), [firstPdf]);
});

test("the output dialog starts Edge on its DevTools pipe, which prints until it dies", async () => {
  fs.writeFileSync(path.join(edges.programFiles, "pdfbytes.txt"), "3000");
  const before = calls(edges.programFiles).length;
  assert.equal((await post(token, "/api/pdf/warm", {})).status, 200);
  const [warm] = await until("the export browser", () => {
    const started = calls(edges.programFiles).slice(before);
    return started.length && started;
  });
  assert.deepEqual(warm, [
    "--headless=new",
    "--disable-gpu",
    "--no-first-run",
    "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup",
    "--remote-debugging-pipe",
    `--user-data-dir=${winLocal()}\\Kolvane\\pdf`,
    "about:blank",
  ]);

  // Two exports through the pipe: the stand-in's PDF, read back in
  // pieces, and no one-shot start.
  const folder = path.join(unix.documents, "סיומים");
  for (const kind of ["calendar", "certificate"]) {
    const res = await post(token, "/api/pdf", { id: planId, kind });
    assert.equal(res.status, 200, res.text);
    const pdf = fs.readFileSync(path.join(folder, JSON.parse(res.text).name));
    assert.equal(pdf.length, 3000);
    assert.equal(pdf.subarray(0, 14).toString(), "%PDF-1.4\n%pipe");
  }
  assert.equal(calls(edges.programFiles).length, before + 1);
  const printed = fs.readFileSync(path.join(edges.programFiles, "printed.txt"), "utf8");
  assert.match(printed, new RegExp(`^(${base}/print\\?k=[0-9a-f]{48}\n){2}$`));

  // The stand-in ends when sent to the page: the one-shot print follows.
  fs.writeFileSync(path.join(edges.programFiles, "pipe-dies.txt"), "");
  const res = await post(token, "/api/pdf", { id: planId, kind: "calendar" });
  assert.equal(res.status, 200, res.text);
  const pdf = fs.readFileSync(path.join(folder, JSON.parse(res.text).name));
  assert.equal(pdf.subarray(0, 14).toString(), "%PDF-1.4\n%%%%%");
  const after = calls(edges.programFiles).slice(before + 1);
  assert.equal(after.length, 1);
  assert.ok(
    after[0].some((a) => a.startsWith("--print-to-pdf=")),
    after[0].join(" "),
  );
});

test("without Edge the window address goes to the shell", async () => {
  await prefix.stop();
  for (const dir of Object.values(edges)) fs.rmSync(dir, { recursive: true });
  await startProgram();
  const log = await until(
    "the shell",
    () => fs.existsSync(browserLog) && fs.readFileSync(browserLog, "utf8"),
  );
  assert.equal(log, `${base}/\n`);
});
