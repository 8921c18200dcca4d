// What every script that drives the program shares, whether it runs the
// build, the installed package or the cross-built program under Wine: the
// one port and address, waiting, asking whether the port answers, and
// posting to the API.
export const PORT = 47828;
export const base = `http://127.0.0.1:${PORT}`;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls check until it gives a truthy value, which it answers; throws once
// ms have passed.
export async function until(what, check, ms = 120_000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Whether the program answers its page. A request that hangs counts as no
// answer after 5 s, so a waiting loop keeps its own deadline.
export async function portAnswers() {
  try {
    const res = await fetch(base + "/", { signal: AbortSignal.timeout(5000) });
    await res.text();
    return res.ok;
  } catch {
    return false;
  }
}

// The run's token in the text of the page, which carries it for its
// requests; undefined if it is not there.
export function tokenIn(pageText) {
  return /'([0-9a-f]{48})'/.exec(pageText)?.[1];
}

// A guarded API request with a JSON body; its status and text.
export async function post(token, route, body) {
  const res = await fetch(base + route, {
    method: "POST",
    headers: { "X-Token": token, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return { status: res.status, text: await res.text() };
}

// The same request, answering the parsed reply; a refusal throws with its
// route, status and text.
export async function postJson(token, route, body) {
  const { status, text } = await post(token, route, body);
  if (status !== 200) throw new Error(`${route} ${status} ${text}`);
  return JSON.parse(text);
}
