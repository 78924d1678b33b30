#include "batch/commands/resizerotatecommands.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kResizeParameters[] = {
    {ResizeCommand::kThumbnailWidth, "ThumbnailWidth", Kind::kInteger, 1, 4096, 150, true},
    {ResizeCommand::kThumbnailHeight, "ThumbnailHeight", Kind::kInteger, 1, 4096, 150, true},
    {ResizeCommand::kPercents, "Percents", Kind::kInteger, 1, 1000, 100, true},
    {ResizeCommand::kResizeMode, "ResizeMode", Kind::kInteger, 0, 7, 0, true},
    {ResizeCommand::kEnableResize, "EnableResize", Kind::kBoolean, 0, 0, 1, true},
    {ResizeCommand::kSharpen, "Sharpen", Kind::kBoolean, 0, 0, 0, true},
};

// The angle is per picture (the thumbnail's rotation), so presets leave it out.
constexpr CommandParameterRow kRotateParameters[] = {
    {RotateCommand::kRotationAngle, "RotationAngle", Kind::kInteger, 0, 0, 0, false},
};

}  // namespace

ResizeCommand::ResizeCommand() { Setup("ResizeCommand", true); }

void ResizeCommand::InitParameters() { AddParameters(kResizeParameters); }

// Resampling is not wired in yet.
int ResizeCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

bool ResizeCommand::IsActive(const CParameterList& parameters) const {
  return ReadInt(parameters, kEnableResize) != 0;
}

RotateCommand::RotateCommand() { Setup("RotateCommand", true); }

void RotateCommand::InitParameters() { AddParameters(kRotateParameters); }

// Turning is not wired in yet.
int RotateCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

bool RotateCommand::IsActive(const CParameterList& parameters) const {
  // The remainder keeps the angle's sign; any non-zero remainder means a turn.
  return ReadInt(parameters, kRotationAngle) % 360 != 0;
}
