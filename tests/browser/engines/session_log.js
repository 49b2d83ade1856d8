// What every engine's session collects the same way: the URLs it reported,
// page and console errors, and a promise that rejects at the first page error.

"use strict";

class SessionLog {
    constructor() {
        this.urls = [];
        this.lines = [];
        this.crashed = new Promise((_, reject) => {
            this.crash = reject;
        });
        this.crashed.catch(() => {});
    }

    request(url) {
        this.urls.push(url);
    }

    pageError(message) {
        this.lines.push("page error: " + message);
        this.crash(new Error("page error: " + message));
    }

    consoleError(text) {
        this.lines.push("console: " + text);
    }
}

module.exports = { SessionLog };
