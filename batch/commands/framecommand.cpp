#include "batch/commands/framecommand.h"

#include <ctime>

#include "platform/kernel/crand.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kFrameParameters[] = {
    {FrameCommand::kWidth, "Width", Kind::kInteger, 1, 200, 10, true},
    {FrameCommand::kRoundness, "Roundness", Kind::kInteger, 0, 100, 0, true},
    {FrameCommand::kFrameColor, "FrameColor", Kind::kColor, 0, 0xFFFFFF, 0xFFFFFF, true},
    {FrameCommand::kFrameThickness, "FrameThickness", Kind::kInteger, 1, 100, 20, true},
    {FrameCommand::kLightAngle, "LightAngle", Kind::kInteger, 0, 359, 45, true},
    {FrameCommand::kLightAltitude, "LightAltitude", Kind::kInteger, 1, 75, 45, true},
    {FrameCommand::kTextureName, "TextureName", Kind::kString, 0, 0, 0, true},
    {FrameCommand::kKeepTextureColour, "KeepTextureColour", Kind::kBoolean, 0, 0, 1, true},
    {FrameCommand::kTextureAngle, "TextureAngle", Kind::kInteger, 0, 359, 0, true},
    {FrameCommand::kTextureScale, "TextureScale", Kind::kInteger, 10, 500, 100, true},
    {FrameCommand::kTextureOffsetX, "TextureOffsetX", Kind::kInteger, -200, 200, 0, true},
    {FrameCommand::kTextureOffsetY, "TextureOffsetY", Kind::kInteger, -200, 200, 0, true},
    {FrameCommand::kTextureOpacity, "TextureOpacity", Kind::kInteger, 0, 100, 100, true},
    {FrameCommand::k3DStrength, "3DStrength", Kind::kInteger, 0, 100, 0, true},
    {FrameCommand::kMode, "Mode", Kind::kInteger, 0, 2, 2, true},
    {FrameCommand::kEnableMask, "EnableMask", Kind::kBoolean, 0, 0, 0, true},
    {FrameCommand::kMaskPathName, "MaskPathName", Kind::kString, 0, 0, 0, true},
    {FrameCommand::kStretch, "Stretch", Kind::kBoolean, 0, 0, 1, true},
    {FrameCommand::kMaskPosition, "MaskPosition", Kind::kInteger, 0, 1, 0, true},
    {FrameCommand::kRandomize, "Randomize", Kind::kBoolean, 0, 0, 0, true},
};

}  // namespace

FrameCommand::FrameCommand() {
  Setup("FrameCommand", true);
  gk_srand(static_cast<unsigned int>(std::time(nullptr)));
}

void FrameCommand::InitParameters() { AddParameters(kFrameParameters); }

// Framing is not wired in yet.
int FrameCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

bool FrameCommand::IsActive(const CParameterList& parameters) const {
  if (ReadInt(parameters, kMode) != 0) return true;
  return ReadInt(parameters, kEnableMask) != 0 && !ReadString(parameters, kMaskPathName).IsEmpty();
}
