// A fresh Wine prefix for one test script, with its user folders inside the
// script's own temporary folder: the environment to run Windows programs in
// it, and a way to end every Windows process of the prefix.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { portAnswers, until } from "../support.mjs";

export function winePrefix(loader, tag) {
  const wineserver = path.join(path.dirname(loader), "wineserver");
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `kolvane-${tag}-`));
  const home = path.join(root, "home");
  const env = {
    ...process.env,
    WINEPREFIX: path.join(root, "prefix"),
    WINEDEBUG: "-all",
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local", "share"),
    KOLVANE_TODAY: "2025-01-08",
  };
  let program = null;
  return {
    root,
    home,
    env,
    // Runs a Windows command to its end.
    wine: (args, timeout = 240_000) => spawnSync(loader, args, { env, stdio: "ignore", timeout }),
    // The Wine user and that user's folders as Linux paths (after keep()
    // has made the prefix).
    profile() {
      const drive = path.join(env.WINEPREFIX, "drive_c");
      const user = fs.readdirSync(path.join(drive, "users")).find((u) => u !== "Public");
      const folder = path.join(drive, "users", user);
      return {
        drive,
        user,
        folder,
        local: path.join(folder, "AppData", "Local"),
        roaming: path.join(folder, "AppData", "Roaming"),
        documents: path.join(folder, "Documents"),
      };
    },
    // Starts a Windows program without waiting; stop() ends it.
    start: (args) => (program = spawn(loader, args, { env, stdio: "ignore" })),
    // Keeps the prefix's server up while the script runs (the prefix is
    // slow to start).
    keep: () => spawnSync(wineserver, ["-p60"], { env, stdio: "ignore" }),
    // Ends every Windows process of the prefix (the program has no other way
    // out than its watchdog) and waits for the port to be free.
    async stop() {
      spawnSync(wineserver, ["-k"], { env, stdio: "ignore", timeout: 30_000 });
      if (program && program.exitCode === null) {
        await new Promise((r) => {
          program.once("exit", r);
          setTimeout(r, 10_000);
        });
      }
      program = null;
      await until("the port to be free", async () => !(await portAnswers()), 20_000);
    },
  };
}
