// Typing without a physical keyboard: a text field raises a phone's own
// keyboard, and on-screen keys give what that keyboard lacks. Phone
// keyboards compose words and correct them, and their key events often say
// only "Unidentified" (key code 229): the field's value is what counts.
// What DOS has been sent is kept, and each change of the value is sent as
// the backspaces and characters that turn the one into the other.

import { canType } from "./keys.js";

export class TypeField {
    constructor(form, field, keyButtons, keyboard) {
        this.field = field;
        this.keyboard = keyboard;
        this.sent = "";
        field.addEventListener("input", () => this.sync());
        form.addEventListener("submit", (event) => {
            event.preventDefault();
            this.sync();
            this.pressKeys(["Enter"]);
        });
        field.addEventListener("keydown", (event) => this.keyDown(event));
        for (const button of keyButtons) {
            // The field keeps the focus, and a phone its keyboard.
            button.addEventListener("pointerdown", (event) => event.preventDefault());
            button.addEventListener("click", () => this.pressKeys(button.dataset.keys.split(" ")));
        }
    }

    sync() {
        const typed = [...this.field.value].filter(canType).join("");
        let same = 0;
        while (same < typed.length && same < this.sent.length && typed[same] === this.sent[same]) {
            same++;
        }
        for (let i = same; i < this.sent.length; i++) {
            this.keyboard.press(["Backspace"]);
        }
        this.keyboard.typeText(typed.slice(same));
        this.sent = typed;
    }

    // A DOS that starts has nothing of what the field holds.
    clear() {
        this.sent = "";
        this.field.value = "";
    }

    // Any key but Backspace leaves DOS's line other than the field's text
    // (Enter runs it, Escape clears it, the arrows move in it): the field
    // starts again empty.
    pressKeys(codes) {
        this.keyboard.press(codes);
        if (codes.length === 1 && codes[0] === "Backspace") {
            this.sent = this.sent.slice(0, -1);
            this.field.value = this.sent;
        } else {
            this.sent = "";
            this.field.value = "";
        }
    }

    // Keys that change no text in the field but mean something to DOS:
    // the line's history, Escape, and Backspace once the field is empty.
    keyDown(event) {
        const forwarded = ["Escape", "ArrowUp", "ArrowDown"].includes(event.key)
            || (event.key === "Backspace" && this.field.value === "");
        if (forwarded && !event.isComposing) {
            event.preventDefault();
            this.pressKeys([event.key]);
        }
    }
}
