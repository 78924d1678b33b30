#include "batch/commands/markercommand.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kMarkerParameters[] = {
    {MarkerCommand::kMarkerPlacement, "MarkerPlacement", Kind::kInteger, 0, 8, 8, true},
    {MarkerCommand::kMarkerVerticalOffset, "MarkerVerticalOffset", Kind::kInteger, -8192, 8192, 0, true},
    {MarkerCommand::kMarkerHorizontalOffset, "MarkerHorizontalOffset", Kind::kInteger, -8192, 8192, 0, true},
    {MarkerCommand::kMarkerOpacity, "MarkerOpacity", Kind::kInteger, 0, 100, 75, true},
    {MarkerCommand::kMarkerSize, "MarkerSize", Kind::kInteger, 5, 500, 100, true},
    {MarkerCommand::kMarkerFilePath, "MarkerFilePath", Kind::kString, 0, 0, 0, true},
    {MarkerCommand::kMarkerResourceID, "MarkerResourceID", Kind::kInteger, 0, 65535, 0, true},
    {MarkerCommand::kEnableMarker, "EnableMarker", Kind::kBoolean, 0, 0, 0, true},
};

}  // namespace

MarkerCommand::MarkerCommand() { Setup("MarkerCommand", true); }

void MarkerCommand::InitParameters() { AddParameters(kMarkerParameters); }

// Blending is not wired in yet.
int MarkerCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

bool MarkerCommand::IsActive(const CParameterList& parameters) const {
  return ReadInt(parameters, kEnableMarker) != 0 && !ReadString(parameters, kMarkerFilePath).IsEmpty();
}
