/*
 * Registers each widget, effect, scenario, transform, control, particle and curve class with the
 * class registry under a kind name, so that objects can later be created from that name alone. The
 * widget factories rely on this: TWidgetFactory::Build hands its parsed widget XML to
 * CreateFromNode, and an element whose type names no registered class builds nothing. The classes
 * come from the headers included below.
 */
#include "widgets/widget_classes.h"

#include "widgets/button.h"
#include "widgets/check_box.h"
#include "widgets/control.h"
#include "widgets/curve_widget.h"
#include "widgets/decorate_widget.h"
#include "widgets/edit_control.h"
#include "widgets/effects.h"
#include "widgets/image_widgets.h"
#include "widgets/label.h"
#include "widgets/list_box.h"
#include "widgets/num_label.h"
#include "widgets/particle_system.h"
#include "widgets/progress_bar.h"
#include "widgets/radio_group.h"
#include "widgets/scenario.h"
#include "widgets/sequence_control.h"
#include "widgets/sound_widget.h"
#include "widgets/state_machine.h"
#include "widgets/surface_widgets.h"
#include "widgets/text_vizualization.h"
#include "widgets/text_widget.h"
#include "widgets/track_bar.h"
#include "widgets/transform_widgets.h"
#include "widgets/widget_factory.h"
#include "widgets/widget_group.h"

namespace lumessa {

// Each call binds one exact spelling to one class. The names are what widget XML must use, so
// renaming one here breaks every stored text that still uses the old spelling. Note that the two
// name styles (lower case with underscores, and CamelCase for the controls) are both kept as they
// stand.
void RegisterWidgetClasses() {
  // The tree structure, plain surfaces, rectangles and the factory class itself.
  RegisterObjectClass<TVisualGroupWidget>("group_widget");
  RegisterObjectClass<TSurfaceWidget>("surface_widget");
  RegisterObjectClass<TLinkedSurfaceWidget>("linked_surface_widget");
  RegisterObjectClass<TReplicatorWidget>("replicator_widget");
  RegisterObjectClass<TRectWidget>("rect_widget");
  RegisterObjectClass<TWidgetFactory>("WidgetFactory");

  // Widgets that draw or play a resource: images, animations, blinking, text and sound.
  RegisterObjectClass<TImageWidget>("image_widget");
  RegisterObjectClass<TAnimationWidget>("animation_widget");
  RegisterObjectClass<TSequenceAnimationWidget>("sequence_animation_widget");
  RegisterObjectClass<TBlinkWidget>("blink_widget");
  RegisterObjectClass<TTextWidget>("text_widget");
  RegisterObjectClass<TSoundWidget>("sound_widget");

  // Effect classes, including the effect collection and the function-driven effect that live
  // alongside the effect widgets.
  RegisterObjectClass<TAppearanceEffectWdiget>("appearance_effect_widget");
  RegisterObjectClass<TAppearanceEffectCollection>("appearance_effects");
  RegisterObjectClass<TFunctionAppearanceEffect>("func_appearance_effect");
  RegisterObjectClass<TSequienceTransitionEffectWdiget>("sequience_transition_effect");

  // Scenarios and the one-child-at-a-time groups built from them.
  RegisterObjectClass<TTestScenario>("scenario");
  RegisterObjectClass<TTransparentScenario>("transparent_scenario");
  RegisterObjectClass<TMoveScenario>("move_scenario");
  RegisterObjectClass<TStateScenario>("state_scenario");
  RegisterObjectClass<TMakeVisibleScenario>("make_visible_scenario");
  RegisterObjectClass<TStateMachineWidget>("statemachine_widget");
  RegisterObjectClass<TStatesWdiget>("states_widget");

  // The transforms, which alter how other content is moved, scaled, rotated, masked, cut or
  // scrolled.
  RegisterObjectClass<TSmoothMoveWidget>("smooth_move_widget");
  RegisterObjectClass<TZoomWidget>("zoom_widget");
  RegisterObjectClass<TRotateWidget>("rotate_widget");
  RegisterObjectClass<TTimedRotateWidget>("rotate_widget_timed");
  RegisterObjectClass<TMaskedSurfaceWidget>("masked_widget");
  RegisterObjectClass<TContourWidget>("contour_widget");
  RegisterObjectClass<TCutSectorWidget>("cutsector_widget");
  RegisterObjectClass<TScrollAreaWidget>("scrollarea_widget");

  // The controls and the text visualization class they share.
  RegisterObjectClass<TControlWidget>("Control");
  RegisterObjectClass<TButtonControl>("ButtonControl");
  RegisterObjectClass<TLabelControl>("LabelControl");
  RegisterObjectClass<TCheckBoxControl>("CheckBoxControl");
  RegisterObjectClass<TProgressBarControl>("ProgressBarControl");
  RegisterObjectClass<TNumLabelControl>("NumLabelControl");
  RegisterObjectClass<TRadioGroupControl>("RadioGroupControl");
  RegisterObjectClass<TSequenceControl>("SequenceControl");
  RegisterObjectClass<TControlTextVizualization>("control_text_vizualization");
  RegisterObjectClass<TEditControl>("EditControl");
  RegisterObjectClass<TListBoxControl>("ListBoxControl");
  RegisterObjectClass<TTrackBarControl>("TrackBarControl");

  // Particle systems, together with the particle type they are built from.
  RegisterObjectClass<TFunctionParticleSystem>("function_particle_system");
  RegisterObjectClass<TMultiParticleSystem>("multi_particle_system");
  RegisterObjectClass<TParticleType>("particle_type");

  RegisterObjectClass<TCurveWidget>("curve_widget");
}

}  // namespace lumessa
