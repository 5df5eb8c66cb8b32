// The kind names of the widget framework in the class registry.
#pragma once

namespace lumessa {

// Registers "group_widget", "surface_widget", "linked_surface_widget", "replicator_widget",
// "rect_widget", "WidgetFactory", the resource widgets ("image_widget", "animation_widget",
// "sequence_animation_widget", "blink_widget", "text_widget", "sound_widget") and the effects
// ("appearance_effect_widget", "appearance_effects", "func_appearance_effect",
// "sequience_transition_effect"), the scenarios ("scenario", "transparent_scenario",
// "move_scenario", "state_scenario") and the one-child-at-a-time groups ("statemachine_widget",
// "states_widget"), the transforms, and the controls ("Control", "ButtonControl", "LabelControl",
// "CheckBoxControl", "ProgressBarControl", "NumLabelControl", "RadioGroupControl",
// "SequenceControl", "control_text_vizualization", "EditControl", "ListBoxControl",
// "TrackBarControl"), the particle systems and the curve widget ("curve_widget"). Called once at
// start-up; registering twice is an error.
void RegisterWidgetClasses();

}  // namespace lumessa
