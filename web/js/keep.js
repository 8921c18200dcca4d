// Keep: plans kept outside the program. A plan's study days as a file for
// the user's calendar app (the output dialog's "📅 הוספה ליומן", with an
// optional reminder time), the backup of every plan and the restore from a
// backup or a plan file (on the home view), and a copy of a plan (in the
// plan view).
//   Offers: homeTools(hasPlans), the home view's backup panel; duplicate(id);
//     and, to start(), connect, setLimit and wire.
//   Needs: Frame's tools; through connect(): showHome(), openEditor(plan),
//     and outputTarget(), the {id, kind} the output dialog is open for.
import { Frame } from "./frame.js";

export const Keep = (() => {
  const { $, h, call, fail, toast, busy, closeDialog, saveFile, here, isCurrent } = Frame;

  let others = null;
  // The largest file a restore reads, from the program.
  let limit = 0;

  // ---- The calendar file ----

  function saveCalendar() {
    const { id } = others.outputTarget();
    const reminder = $("oRemind").value;
    closeDialog("outDlg");
    saveFile("יוצרים קובץ ליומן…", "/api/ics", { id, reminder });
  }

  // ---- Backup and restore ----

  function homeTools(hasPlans) {
    const picker = h("input", {
      type: "file",
      accept: ".json,application/json",
      hidden: true,
      onchange: (e) => {
        const file = e.target.files[0];
        e.target.value = ""; // the same file can be picked again
        restoreFrom(file);
      },
    });
    return h(
      "section",
      { class: "box keep", "aria-labelledby": "keepT" },
      h("h2", { id: "keepT" }, hasPlans ? "גיבוי והעברה למחשב אחר" : "יש לכם גיבוי?"),
      h(
        "p",
        null,
        hasPlans
          ? "כל התוכניות והסימונים בקובץ אחד בתיקיית הקבצים. כדאי לשמור עותק שלו גם במקום אחר – בדיסק און קי או בענן – ולשחזר ממנו אם המחשב מתקלקל, או במחשב חדש."
          : "אם עברתם למחשב חדש, שחזרו מקובץ הגיבוי (או מקובץ של תוכנית אחת) ותמשיכו מאיפה שהפסקתם.",
      ),
      h(
        "div",
        { class: "keep__btns" },
        hasPlans
          ? h(
              "button",
              { type: "button", class: "btn", "data-key": "backup", onclick: backup },
              "💾 גיבוי כל התוכניות",
            )
          : null,
        h(
          "button",
          { type: "button", class: "btn", "data-key": "restore", onclick: () => picker.click() },
          "📥 שחזור מגיבוי",
        ),
        picker,
      ),
    );
  }

  function backup() {
    saveFile("שומרים גיבוי…", "/api/backup");
  }

  const tooLarge = () =>
    "הקובץ גדול מדי: אפשר לשחזר קובץ של עד " + Math.floor(limit / 1048576) + " MB. לא שוחזר דבר.";

  // The file goes to the program as it is; the program checks all of it
  // before it writes anything.
  function restoreFrom(file) {
    if (!file) return;
    if (limit && file.size > limit) {
      toast(tooLarge(), true);
      return;
    }
    busy("משחזרים…");
    call("/api/restore", file)
      .then((counts) => {
        busy();
        others.showHome();
        toast(restoredText(counts));
      })
      .catch(fail);
  }

  function restoredText(c) {
    const parts = [];
    if (c.added) parts.push(c.added === 1 ? "נוספה תוכנית אחת" : "נוספו " + c.added + " תוכניות");
    if (c.copied) {
      parts.push(
        c.copied === 1
          ? "תוכנית אחת שהשתנתה מאז הגיבוי נוספה לצדה כעותק (משוחזר)"
          : c.copied + " תוכניות שהשתנו מאז הגיבוי נוספו לצדן כעותקים (משוחזר)",
      );
    }
    if (c.skipped) {
      parts.push(
        c.skipped === 1
          ? "תוכנית אחת כבר הייתה שמורה כמו שהיא"
          : c.skipped + " תוכניות כבר היו שמורות כמו שהן",
      );
    }
    return parts.length
      ? "השחזור הסתיים: " + parts.join(", ") + "."
      : "בקובץ לא היו תוכניות לשחזר.";
  }

  // ---- A copy of a plan ----

  function duplicate(id) {
    const n = here();
    call("/api/plan/duplicate", { id })
      .then((reply) => {
        if (!isCurrent(n)) return;
        others.openEditor(reply.plan);
        toast("נוצר עותק: " + reply.plan.name + ". שנו בו מה שצריך ושמרו.");
      })
      .catch(fail);
  }

  function wire() {
    $("oIcs").addEventListener("click", saveCalendar);
  }

  return {
    homeTools,
    duplicate,
    connect: (given) => {
      others = given;
    },
    setLimit: (bytes) => {
      limit = bytes || 0;
    },
    wire,
  };
})();
