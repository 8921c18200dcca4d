// Keep: plans kept outside the program. A plan's study days as a file for
// the user's calendar app (the plan view's "📅 ליומן", with an optional
// reminder time), kept in step: once a plan's calendar file was saved, a
// change to the plan offers to save it again, and the program makes the
// new file update the events of the old one. The backup of every plan and
// the restore from a backup or a plan file (on the home view).
//   Offers: openCalendar(plan), the calendar file's dialog for the plan;
//     calendarButtons(reply), the toast's button that saves the calendar
//     file of a changed plan again (none for a plan whose calendar file was
//     never saved); homeTools(hasPlans), the home view's backup panel;
//     and, to start(), connect, setLimit and wire.
//   Needs: Frame's tools; through connect(): showHome() and
//     calendarSaved(id, calendarFile), told what the plan now keeps of
//     the calendar file just saved.
import { Frame } from "./frame.js";

export const Keep = (() => {
  const { $, h, call, fail, toast, offerUndo, hideToast, busy, openDialog, closeDialog, saveFile } =
    Frame;

  let others = null;
  // The largest file a restore reads, from the program.
  let limit = 0;

  // ---- The calendar file ----

  // The plan the calendar file's dialog is open for.
  let calendarOf = "";

  // The dialog starts from the reminder of the plan's last calendar file.
  function openCalendar(plan) {
    calendarOf = plan.id;
    $("oRemind").value = plan.calendarFile ? plan.calendarFile.reminder : "";
    openDialog("icsDlg", $("oRemind"));
  }

  function saveCalendar() {
    const reminder = $("oRemind").value;
    closeDialog("icsDlg");
    writeCalendar(calendarOf, { id: calendarOf, reminder });
  }

  function writeCalendar(id, body) {
    saveFile("יוצרים קובץ ליומן…", "/api/ics", body).then((file) => {
      if (file) others.calendarSaved(id, file.calendarFile);
    });
  }

  function calendarButtons(reply) {
    const id = reply.plan.id;
    if (!reply.plan.calendarFile) return [];
    const again = () => {
      hideToast();
      writeCalendar(id, { id, again: true });
    };
    return [{ label: "📅 לעדכן גם את היומן", act: again }];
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
    saveFile("שומרים גיבוי…", "/api/backup", undefined, false);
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
        // Its undo takes away every plan it added.
        offerUndo(restoredText(counts), counts.undo, () => others.showHome());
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

  function wire() {
    $("oIcs").addEventListener("click", saveCalendar);
    $("icsFolder").addEventListener("click", () => call("/api/open").catch(fail));
  }

  return {
    openCalendar,
    calendarButtons,
    homeTools,
    connect: (given) => {
      others = given;
    },
    setLimit: (bytes) => {
      limit = bytes || 0;
    },
    wire,
  };
})();
