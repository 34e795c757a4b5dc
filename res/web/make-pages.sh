#!/bin/sh
# Builds the web remote's pages from the pieces below. Run it from this folder after a change; the pages are kept.
set -e
HEADER='<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Melodra</title>
<link rel="stylesheet" href="default.css">
<link rel="icon" href="headericon.png">
</head>
<body>
<header class="bar">
<a href="[indexpath]"><img class="logo" src="logo.png" alt="Melodra"></a>
<nav>
<a href="[controlspath]" NAVCONTROLS>Controls</a>
<a href="/player.html" NAVPLAYER>Picture</a>
<a href="[browserpath]" NAVBROWSER>Files</a>
<a href="[indexpath]" NAVINDEX>Commands</a>
</nav>
</header>
<main>'
FOOTER='<div class="debug">[debug]</div>
</main>
<script src="remote.js"></script>
</body>
</html>'
CONTROLS='<div class="buttons">
<a href="[commandpath]?[wmcname]=920" data-command="920" title="Previous"><img src="controlbuttonskipback.png" alt="Previous"></a>
<a href="[commandpath]?[wmcname]=894" data-command="894" title="Slower"><img src="controlbuttondecrate.png" alt="Slower"></a>
<a href="[commandpath]?[wmcname]=887" data-command="887" title="Play"><img src="controlbuttonplay.png" alt="Play"></a>
<a href="[commandpath]?[wmcname]=888" data-command="888" title="Pause"><img src="controlbuttonpause.png" alt="Pause"></a>
<a href="[commandpath]?[wmcname]=890" data-command="890" title="Stop"><img src="controlbuttonstop.png" alt="Stop"></a>
<a href="[commandpath]?[wmcname]=891" data-command="891" title="Frame step"><img src="controlbuttonstep.png" alt="Step"></a>
<a href="[commandpath]?[wmcname]=895" data-command="895" title="Faster"><img src="controlbuttonincrate.png" alt="Faster"></a>
<a href="[commandpath]?[wmcname]=921" data-command="921" title="Next"><img src="controlbuttonskipforward.png" alt="Next"></a>
</div>'
page() { # file, nav marker, body
    printf '%s\n%s\n%s\n' "$HEADER" "$3" "$FOOTER" | sed "s/ $2>/ class=\"here\">/; s/ NAV[A-Z]*>/>/g" > "$1"
}
page controls.html NAVCONTROLS '<section class="card">
<div class="title">[filepath]</div>
<div class="sub"><a href="[browserpath]?path=[filedirarg]">[filedir]</a></div>
<p><span class="state" id="statustext">[statestring]</span></p>
<input type="range" id="seek" min="0" max="1000" value="0" aria-label="Position">
<div class="times"><span id="position">[positionstring]</span><span id="duration">[durationstring]</span></div>
'"$CONTROLS"'
<div class="volume">
<a href="[commandpath]?[wmcname]=909" data-command="909" title="Mute"><img id="muteicon" src="controlvolumeon.png" alt="Mute"></a>
<input type="range" id="volume" min="1" max="100" value="[volumelevel]" aria-label="Volume">
<output id="volumelevel">[volumelevel]</output>
</div>
</section>'
page player.html NAVPLAYER '<section class="card">
<img class="snapshot" id="snapshot" alt="">
<div class="times"><span id="position">00:00:00</span><span class="state" id="statustext"></span><span id="duration">00:00:00</span></div>
<input type="range" id="seek" min="0" max="1000" value="0" aria-label="Position">
'"$CONTROLS"'
</section>'
page browser.html NAVBROWSER '<section class="card">
<h1>[currentdir]</h1>
<table class="files">
[currentfiles]
</table>
</section>'
page index.html NAVINDEX '<section class="card">
<h1>Commands</h1>
<form action="[commandpath]" method="post">
<select name="[wmcname]" size="1">
[wmcoptions]
</select>
<input type="submit" value="Send">
</form>
</section>
<section class="card">
<form class="goto" action="[commandpath]" method="get">
<input type="hidden" name="[wmcname]" value="[setposcommand]">
<label class="sub" for="goto">Go to (h:mm:ss)</label>
<input id="goto" name="position" value="0:00:00">
<input type="submit" value="Go">
</form>
</section>'
page 404.html NAVNONE '<section class="card">
<h1>Not found</h1>
<p class="sub">There is nothing at this address. <a href="[indexpath]">Back to the start</a>.</p>
</section>'
