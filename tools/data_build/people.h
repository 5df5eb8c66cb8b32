// The salon's people, made from a recipe instead of drawn frame by frame: a library of SVG parts
// with colour slots, rigs of bones, views that hang parts on bones, figures that pick parts and
// colours, poses as joint angles and offsets, and sheets (frame strips) that combine them.
//
//   <people>                        the root; its children in any order:
//     <include file="F"/>           another recipe beside this one, read in its place
//     <defs>...</defs>              SVG definitions copied into every sheet (shared gradients)
//     <part name="N">SVG</part>     a fragment in the bone's frame (the joint at 0,0); "{slot}"
//                                   is a figure's value, "{slot:dark}" / "{slot:light}" a
//                                   colour's outline / highlight shade
//     <rig name="N">                bones, parents first: <bone name= parent= x= y=/>
//     <view name="N" rig="R">       what hangs where: <layer bone= part= z= x= y= sx= sy=
//                                   flip="yes"
//                                   if="SLOT"/>; a part name may use "{slot}"; "if" skips the
//                                   layer when the slot is absent or "no"
//     <figure name="N" slot=...>    a person: slots (colours and part choices), and <joint>s
//                                   that adjust its build in every pose
//     <pose name="N" base="B">      <joint bone= angle= x= y= sx= sy=/> on top of the base pose
//     <sheet name="N" .../>         a frame strip written as N.png (attributes below)
//     <for a="x y" b="1 2">         the sheets inside, once per column of the value lists
//   </people>
//
// A sheet: figure, view, pose, frames (default: its <frame> count, else 1), cell "WxH"
// (96x160), origin "X,Y" of the root bone's ground point in the cell (48,156), mood (a slot),
// scale, rotate (degrees, about the origin), mirror="yes", only="BONE" (that bone and what hangs
// below it) or without="BONE", clip="X,Y,W,H" (inside each cell). Its children: <joint> (every
// frame), <swing bone= angle= x= y= sy= phase= cycles=/> (a sine over the strip, the value its
// amplitude), <frame> with <joint>s (one frame each), <prop bone= part= z=/> (extra layers),
// <under part=/> and <over part=/> (cell-fixed pictures behind and in front).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumessa::datatool {

// A recipe read whole with its includes. Every error throws TSourceError naming the file, line
// and element it concerns (the part, the sheet, the joint).
class TPeopleRecipe {
 public:
  explicit TPeopleRecipe(const std::string& path);
  ~TPeopleRecipe();
  TPeopleRecipe(const TPeopleRecipe&) = delete;
  TPeopleRecipe& operator=(const TPeopleRecipe&) = delete;

  // The sheets in recipe order, after the <for> loops.
  std::vector<std::string> SheetNames() const;
  // The SVG of one sheet: its frames side by side, each clipped to its cell.
  std::string ComposeSheet(const std::string& name) const;

  struct TData;

 private:
  std::unique_ptr<TData> data_;
};

// Renders every sheet of the recipe to outDir/NAME.png with rsvg-convert (the program at
// rsvgPath); returns the files written.
std::vector<std::string> BuildPeople(const std::string& recipe, const std::string& outDir,
                                     const std::string& rsvgPath);

}  // namespace lumessa::datatool
