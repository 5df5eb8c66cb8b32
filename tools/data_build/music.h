// Loopable music for the data build, from a <music> recipe: a chord sheet, parts that play it
// (pad chords, arpeggios, bass, a melody, percussion) with small synthesised instruments, and a
// room reverb. Everything that rings past the end of the loop is folded back onto its start,
// and the reverb runs over the loop twice, keeping the second pass; the file therefore loops
// without a seam.
//
//   <music tempo="92" beats="4" bars="8" gain="0.8">
//     <chords>Fmaj7 Dm7 Bbmaj7 C7sus4:2 C7:2 ...</chords>   one bar each unless ":beats"
//     <part instrument="pad" play="chords" octave="4" level="0.3" [pan] [from_bar] [to_bar]/>
//     <part instrument="epiano" play="arp" pattern="0 1 2 3" step="0.5" octave="4" .../>
//     <part instrument="bass" play="bass" rhythm="x..x..5." step="0.5" octave="2" .../>
//     <part instrument="bell" play="melody" step="0.5" notes="A5 - C6 . | ..." .../>
//     <part instrument="shaker" play="rhythm" rhythm="..x." step="0.25" .../>
//     <reverb room="0.7" damping="0.5" mix="0.3"/>
//   </music>
//
// Instruments: pad, epiano, bell, pluck, bass, kick, shaker, snap. Rhythm letters: "x" a hit,
// "X" an accented hit, "." a rest; bass rhythms also take "5" (the fifth) and "o" (the octave).
// Melody tokens per step: a note ("A5", "C#6", "Bb4"), "-" holds, "." rests; "|" is ignored.
#pragma once

#include "recipe.h"
#include "synth.h"

namespace lumessa::datatool {

// Renders the recipe as interleaved stereo.
TAudio RenderMusic(const TRecipe& recipe);

}  // namespace lumessa::datatool
