// The screen's size on the page, and full screen. A DOS pixel is drawn as
// a whole number of device pixels wherever one at least fits (crisp on a
// desktop); where it does not, the screen fills the width (a phone), or the
// height less the keys (a phone on its side). Its size follows every change
// of the window and of its column. Full screen
// is the Fullscreen API on the screen's box where the browser has it for
// elements, and else (iPhone Safari) the box laid over the whole window.

// The type bar's margin above it (clock-page.css).
const BAR_GAP_PX = 8;

function fullscreenElement() {
    return document.fullscreenElement ?? document.webkitFullscreenElement ?? null;
}

export class ScreenView {
    constructor(box, screen, bar, button) {
        this.box = box;
        this.screen = screen;
        this.bar = bar;
        this.button = button;
        button.addEventListener("click", () => this.toggle());
        for (const name of ["resize", "orientationchange"]) {
            window.addEventListener(name, () => this.fit());
        }
        // The column also narrows without a resize of the window (a scroll
        // bar, the text beside it wrapping under it).
        new ResizeObserver(() => this.fit()).observe(box.parentElement);
        // Typing wants the screen and the keys under it in view, which a
        // short window (a phone on its side) shows only scrolled to them.
        box.addEventListener("focusin", () => requestAnimationFrame(() => this.bringIntoView()));
        for (const name of ["fullscreenchange", "webkitfullscreenchange"]) {
            document.addEventListener(name, () => this.setFull(fullscreenElement() === box));
        }
        this.fit();
    }

    isFull() {
        return this.box.classList.contains("full");
    }

    setFull(full) {
        this.box.classList.toggle("full", full);
        this.button.textContent = full ? "Leave full screen" : "Full screen";
        this.fit();
    }

    toggle() {
        const request = this.box.requestFullscreen ?? this.box.webkitRequestFullscreen;
        const exit = document.exitFullscreen ?? document.webkitExitFullscreen;
        if (fullscreenElement() !== null) {
            exit.call(document);
        } else if (this.isFull() || typeof request !== "function") {
            this.setFull(!this.isFull());
        } else {
            Promise.resolve(request.call(this.box)).catch(() => this.setFull(true));
        }
        this.screen.focus();
    }

    fit() {
        const width = this.screen.width;
        const height = this.screen.height;
        let scale;
        if (this.isFull()) {
            const room = window.innerHeight - this.bar.offsetHeight;
            scale = Math.min(window.innerWidth / width, room / height);
        } else {
            // In its column, no larger than the frame itself, and short
            // enough for the keys under it to fit in the window beside it.
            const room = window.innerHeight - this.bar.offsetHeight - BAR_GAP_PX;
            scale = Math.min(this.box.parentElement.clientWidth / width, room / height, 1);
        }
        if (scale >= 1) {
            const ratio = window.devicePixelRatio || 1;
            scale = Math.floor(scale * ratio) / ratio;
        }
        this.screen.style.width = width * scale + "px";
        this.screen.style.height = height * scale + "px";
        // The window this size was fitted to, for the tests to wait on.
        this.screen.dataset.fitted = window.innerWidth + "x" + window.innerHeight + (this.isFull() ? " full" : "");
    }

    bringIntoView() {
        const { top, bottom } = this.box.getBoundingClientRect();
        if (top < 0 || bottom > window.innerHeight) {
            // The screen's top, where the clock is, if not all of it fits.
            this.box.scrollIntoView({ block: bottom - top <= window.innerHeight ? "end" : "start" });
        }
    }
}
