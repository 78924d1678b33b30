#include "batch/commands/shadowflattencommands.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kShadowParameters[] = {
    {ShadowCommand::kEnableShadow, "EnableShadow", Kind::kBoolean, 0, 0, 0, true},
    {ShadowCommand::kScreenAngle, "ScreenAngle", Kind::kInteger, 0, 359, 45, true},
    {ShadowCommand::kDistance, "Distance", Kind::kInteger, 0, 500, 8, true},
    {ShadowCommand::kFocus, "Focus", Kind::kInteger, 0, 50, 8, true},
    {ShadowCommand::kIntensity, "Intensity", Kind::kInteger, 0, 100, 75, true},
};

// The background follows the output (gallery, mail), not a style: presets leave it out.
constexpr CommandParameterRow kFlattenParameters[] = {
    {FlattenCommand::kBackgroundColor, "BackgroundColor", Kind::kColor, 0, 0xFFFFFF, 0xFFFFFF, false},
    {FlattenCommand::kTransparent, "Transparent", Kind::kBoolean, 0, 0, 0, false},
};

}  // namespace

ShadowCommand::ShadowCommand() { Setup("ShadowCommand", true); }

void ShadowCommand::InitParameters() { AddParameters(kShadowParameters); }

// The shadow is not wired in yet.
int ShadowCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

bool ShadowCommand::IsActive(const CParameterList& parameters) const {
  return ReadInt(parameters, kEnableShadow) != 0;
}

FlattenCommand::FlattenCommand() { Setup("FlattenCommand", true); }

void FlattenCommand::InitParameters() { AddParameters(kFlattenParameters); }

// Compositing is not wired in yet.
int FlattenCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

bool FlattenCommand::IsActive(const CParameterList& parameters) const {
  return !ReadBool(parameters, kTransparent);
}
