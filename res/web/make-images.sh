#!/bin/sh
# Draws the web remote's images. Run it from this folder after changing a colour or a shape; the images are kept.
set -e
accent='#ff4f81'
panel='#262a33'
ink='#f4f5f8'

button() { # name, drawing of the glyph in a 48 x 48 box
    eval "/usr/bin/convert -size 48x48 xc:none -fill '$panel' -stroke '#3a404c' -strokewidth 2 \
        -draw 'circle 24,24 24,3' -stroke none -fill '$ink' $2 -strip PNG32:$1"
}
button controlbuttonplay.png "-fill '$accent' -draw 'polygon 19,14 35,24 19,34'"
button controlbuttonpause.png "-draw 'roundrectangle 16,14 21,34 2,2' -draw 'roundrectangle 27,14 32,34 2,2'"
button controlbuttonstop.png "-draw 'roundrectangle 16,16 32,32 3,3'"
button controlbuttonskipback.png "-draw 'rectangle 14,15 17,33' -draw 'polygon 33,15 19,24 33,33'"
button controlbuttonskipforward.png "-draw 'rectangle 31,15 34,33' -draw 'polygon 15,15 29,24 15,33'"
button controlbuttondecrate.png "-draw 'polygon 24,15 12,24 24,33' -draw 'polygon 36,15 24,24 36,33'"
button controlbuttonincrate.png "-draw 'polygon 12,15 24,24 12,33' -draw 'polygon 24,15 36,24 24,33'"
button controlbuttonstep.png "-draw 'polygon 15,15 28,24 15,33' -draw 'rectangle 30,15 33,33'"
button controlvolumeon.png "-draw 'polygon 12,20 18,20 25,13 25,35 18,28 12,28' -fill none -stroke '$ink' -strokewidth 2 -draw 'arc 22,16 34,32 -60,60' -draw 'arc 24,11 40,37 -60,60'"
button controlvolumeoff.png "-draw 'polygon 12,20 18,20 25,13 25,35 18,28 12,28' -stroke '$accent' -strokewidth 3 -draw 'line 29,19 37,29' -draw 'line 37,19 29,29'"
/usr/bin/convert -size 160x48 xc:none -fill "$panel" -draw 'roundrectangle 0,0 159,47 24,24' -strip PNG32:controlback.png
/usr/bin/convert -size 100x8 xc:none -fill '#3a404c' -draw 'roundrectangle 0,0 99,7 4,4' -strip PNG32:controlvolumebar.png
/usr/bin/convert -size 18x18 xc:none -fill "$ink" -stroke "$accent" -strokewidth 3 -draw 'circle 9,9 9,2' -strip PNG32:controlvolumegrip.png

/usr/bin/convert -size 8x10 xc:none -fill "$accent" -draw 'roundrectangle 0,0 15,9 5,5' -strip PNG32:seekbarleft.png
/usr/bin/convert -size 8x10 xc:'#3a404c' -strip PNG32:seekbarmid.png
/usr/bin/convert -size 8x10 xc:none -fill '#3a404c' -draw 'roundrectangle -8,0 7,9 5,5' -strip PNG32:seekbarright.png
/usr/bin/convert -size 22x22 xc:none -fill "$ink" -stroke "$accent" -strokewidth 4 -draw 'circle 11,11 11,3' -strip PNG32:seekbargrip.png

/usr/bin/convert -size 32x32 xc:none -fill "$accent" -draw 'roundrectangle 0,0 31,31 8,8' -fill "$ink" \
    -draw 'roundrectangle 9,7 14,20 2,2' -draw 'circle 11,22 11,17' -draw 'polygon 14,7 24,10 24,14 14,11' -strip PNG32:headericon.png
/usr/bin/convert -size 1x56 gradient:'#2b2f3a'-'#1b1e25' -strip PNG32:headerback.png
/usr/bin/convert -size 24x24 xc:none -stroke "$ink" -strokewidth 3 -draw 'line 6,6 18,18' -draw 'line 18,6 6,18' -strip PNG32:headerclose.png
for side in leftside rightside; do /usr/bin/convert -size 4x1 xc:'#1b1e25' -strip PNG32:$side.png; done
for side in bottomside leftbottomside rightbottomside; do /usr/bin/convert -size 4x4 xc:'#1b1e25' -strip PNG32:$side.png; done

/usr/bin/convert -size 240x64 xc:none -fill "$accent" -draw 'roundrectangle 0,4 55,59 14,14' -fill "$ink" \
    -draw 'roundrectangle 16,14 24,40 3,3' -draw 'circle 20,44 20,36' -draw 'polygon 24,14 42,19 42,26 24,21' \
    -font DejaVu-Sans-Bold -pointsize 30 -fill "$ink" -draw "text 66,44 'Melodra'" -strip PNG32:logo.png

/usr/bin/convert -size 100x6 xc:'#3a404c' sliderbar.gif
/usr/bin/convert -size 1x1 xc:'#1b1e25' vbg.gif
/usr/bin/convert -size 1x1 xc:"$accent" vbs.gif
/usr/bin/convert -size 14x14 xc:none -fill "$ink" -draw 'circle 7,7 7,1' slidergrip.gif
/usr/bin/convert -size 1x1 xc:none 1pix.gif
/usr/bin/convert -size 100x14 xc:'#262a33' sliderback.gif
