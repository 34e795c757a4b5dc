// Sends commands without leaving the page, and keeps the player's state on show.
"use strict";

function Command(query) {
    return fetch("/command.html?" + query, { cache: "no-store", redirect: "manual" }).then(Refresh);
}

function FormatTime(ms) {
    const s = Math.floor(ms / 1000);
    const pad = (n) => String(n).padStart(2, "0");
    return pad(Math.floor(s / 3600)) + ":" + pad(Math.floor(s / 60) % 60) + ":" + pad(s % 60);
}

let seeking = false;

// Called by the line that "/status.html" answers.
function OnStatus(title, status, position, positionText, duration, durationText, muted, volume) {
    const set = (id, text) => { const e = document.getElementById(id); if (e) e.textContent = text; };
    set("statustext", status);
    set("position", positionText);
    set("duration", durationText);
    const seek = document.getElementById("seek");
    if (seek && !seeking)
        seek.value = duration > 0 ? Math.round(position * 1000 / duration) : 0;
    const mute = document.getElementById("muteicon");
    if (mute)
        mute.src = muted ? "controlvolumeoff.png" : "controlvolumeon.png";
    const level = document.getElementById("volume");
    if (level && document.activeElement !== level) {
        level.value = volume;
        set("volumelevel", volume);
    }
    if (title)
        document.title = title;
}

function Refresh() {
    return fetch("/status.html", { cache: "no-store" })
        .then((reply) => reply.text())
        .then((line) => { if (line.startsWith("OnStatus(")) new Function(line)(); })
        .catch(() => {});
}

document.addEventListener("DOMContentLoaded", () => {
    for (const link of document.querySelectorAll("a[data-command]")) {
        link.addEventListener("click", (event) => {
            event.preventDefault();
            Command("wm_command=" + link.dataset.command);
        });
    }
    const seek = document.getElementById("seek");
    if (seek) {
        seek.addEventListener("input", () => { seeking = true; });
        seek.addEventListener("change", () => {
            Command("wm_command=-1&percent=" + (seek.value / 10)).finally(() => { seeking = false; });
        });
    }
    const volume = document.getElementById("volume");
    if (volume) {
        volume.addEventListener("input", () => { document.getElementById("volumelevel").textContent = volume.value; });
        volume.addEventListener("change", () => Command("wm_command=-2&volume=" + volume.value));
    }
    const snapshot = document.getElementById("snapshot");
    if (snapshot) {
        const reload = () => { snapshot.src = "/snapshot.jpg?t=" + Date.now(); };
        snapshot.addEventListener("error", () => { snapshot.removeAttribute("src"); });
        setInterval(reload, 2000);
        reload();
    }
    if (document.getElementById("seek") || document.getElementById("statustext")) {
        Refresh();
        setInterval(Refresh, 1000);
    }
});
