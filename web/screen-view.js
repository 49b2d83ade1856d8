// The screen's size on the page, and full screen. A DOS pixel is drawn as
// a whole number of device pixels wherever one at least fits (crisp on a
// desktop); where it does not, the screen fills the width (a phone). Full screen
// is the Fullscreen API on the screen's box where the browser has it for
// elements, and else (iPhone Safari) the box laid over the whole window.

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
            // Beside the page's text, no larger than the frame itself.
            scale = Math.min(this.box.parentElement.clientWidth / width, 1);
        }
        if (scale >= 1) {
            const ratio = window.devicePixelRatio || 1;
            scale = Math.floor(scale * ratio) / ratio;
        }
        this.screen.style.width = width * scale + "px";
        this.screen.style.height = height * scale + "px";
    }
}
