// Shows plainly when typed keys no longer reach DOS: an overlay on the
// screen while neither the screen nor the type field has the focus. A
// click on it gives the screen the focus back; a tap gives it to the type
// field, which brings up a phone's keyboard.

export class ScreenFocus {
    constructor(screen, field, overlay) {
        this.screen = screen;
        this.field = field;
        this.overlay = overlay;
        this.pointer = "mouse";
        for (const target of [screen, overlay]) {
            target.addEventListener("pointerdown", (event) => {
                this.pointer = event.pointerType;
            });
            target.addEventListener("click", () => this.take());
        }
        // Not left to the button's click: a browser window without the
        // system's focus moves the page's focus but fires no events for it.
        overlay.addEventListener("keydown", (event) => {
            if (event.key === "Enter" || event.key === " ") {
                event.preventDefault();
                this.take();
            }
        });
        document.addEventListener("focusin", () => this.show());
        document.addEventListener("focusout", () => setTimeout(() => this.show()));
        this.show();
    }

    typing() {
        const active = document.activeElement;
        return active === this.screen || active === this.field;
    }

    show() {
        this.overlay.hidden = this.typing();
    }

    take() {
        (this.pointer === "touch" ? this.field : this.screen).focus();
        this.pointer = "mouse";
        this.show();
    }

    // Off the screen, onto the overlay: Enter there comes back, Tab goes on.
    leave() {
        this.overlay.hidden = false;
        this.overlay.focus();
    }
}
