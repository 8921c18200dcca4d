// Every character that the page and the print sheets use has an installed
// font on this machine: one without shows as an empty box. The fonts come
// from the setup (scripts/setup test) and the Debian package's Depends.
// Asks fontconfig, character by character, with fc-list ':charset=<hex>'.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "web");

function textFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    if (e.isDirectory()) return textFiles(p);
    return /\.(html|js|css)$/.test(e.name) ? [p] : [];
  });
}

// Characters that draw nothing of their own: controls, format marks
// (direction marks, joiners) and the variation selectors.
const drawsNothing = /[\p{Cc}\p{Cf}\uFE00-\uFE0F]/u;

test("every character used in web/ has an installed font", () => {
  const chars = new Map(); // character -> a file that uses it
  for (const file of textFiles(web)) {
    for (const c of readFileSync(file, "utf8")) {
      if (!drawsNothing.test(c) && !chars.has(c)) chars.set(c, file.slice(web.length + 1));
    }
  }
  assert.ok(chars.has("＋") && chars.has("📚"), "the page's own characters were read");
  const missing = [];
  for (const [c, file] of chars) {
    const hex = c.codePointAt(0).toString(16);
    const r = spawnSync("fc-list", [`:charset=${hex}`, "family"], { encoding: "utf8" });
    assert.equal(r.status, 0, r.stderr || String(r.error));
    if (!r.stdout.trim()) missing.push(`U+${hex.toUpperCase().padStart(4, "0")} ${c} (${file})`);
  }
  assert.deepEqual(missing, [], "characters without a font");
});
