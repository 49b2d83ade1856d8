// The buttons that type an example command. Each types only at DOS's
// prompt: a command of the shell that waits (MORE's "-- More --", PAUSE)
// is ended with Ctrl+C first, and a program that runs is left alone.

const PROMPT_WAIT_MS = 600;
const AFTER_CTRL_C_WAIT_MS = 3000;
// The shell echoes a command line as it takes it, and the command's own
// output follows within the settling time: the next button looks for the
// prompt only after both.
const COMMAND_TAKEN_WAIT_MS = 5000;
const COMMAND_SETTLE_MS = 400;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class CommandButtons {
    // The box holding the buttons is aria-busy while one's command waits
    // to be typed or is being typed.
    constructor(box, keyboard, prompt, note, screen) {
        this.box = box;
        this.buttons = [...box.querySelectorAll("button[data-command]")];
        this.keyboard = keyboard;
        this.prompt = prompt;
        this.note = note;
        this.screen = screen;
        this.chain = Promise.resolve();
        this.pending = 0;
        box.setAttribute("aria-busy", "false");
        for (const button of this.buttons) {
            button.addEventListener("click", () => {
                this.screen.focus();
                this.pending++;
                box.setAttribute("aria-busy", "true");
                const command = button.dataset.command;
                this.chain = this.chain.then(() => this.typeAtPrompt(command)).catch((error) => {
                    this.note.textContent = command + " was not typed: " + error.message;
                }).finally(() => {
                    this.pending--;
                    box.setAttribute("aria-busy", String(this.pending > 0));
                });
            });
        }
    }

    enable(enabled) {
        for (const button of this.buttons) {
            button.disabled = !enabled;
        }
    }

    async typeAtPrompt(command) {
        this.note.textContent = "";
        await this.keyboard.queue;
        if (!(await this.prompt.waitForPrompt(PROMPT_WAIT_MS))) {
            const program = await this.prompt.runningProgram();
            if (program === "COMMAND") {
                await this.keyboard.press(["ControlLeft", "KeyC"]);
            }
            if (program !== "COMMAND" || !(await this.prompt.waitForPrompt(AFTER_CTRL_C_WAIT_MS))) {
                this.note.textContent = command + " was not typed: DOS is not at its prompt"
                    + (program && program !== "COMMAND" ? " (" + program + " runs)" : "")
                    + ". End what runs there, then press the button again.";
                return;
            }
        }
        // Escape clears whatever was half typed at the prompt.
        await this.keyboard.press(["Escape"]);
        const taken = this.prompt.commandTaken(command, COMMAND_TAKEN_WAIT_MS);
        await this.keyboard.typeCommand(command);
        await taken;
        await sleep(COMMAND_SETTLE_MS);
    }
}
