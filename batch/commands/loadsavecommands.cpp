#include "batch/commands/loadsavecommands.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kLoadParameters[] = {
    {LoadCommand::kLoadFileName, "LoadFileName", Kind::kString, 0, 0, 0, true},
    {LoadCommand::kDraftLoad, "DraftLoad", Kind::kInteger, 0, 0, 0, true},
    {LoadCommand::kLoadWidth, "LoadWidth", Kind::kInteger, 0, 0, 0, true},
    {LoadCommand::kLoadHeight, "LoadHeight", Kind::kInteger, 0, 0, 0, true},
};

// Output settings belong to the batch wizard, not to a style: presets leave them out.
constexpr CommandParameterRow kSaveParameters[] = {
    {SaveCommand::kSaveFileName, "SaveFileName", Kind::kString, 0, 0, 0, false},
    {SaveCommand::kOutputFormat, "OutputFormat", Kind::kInteger, 0, 3, 1, false},
    {SaveCommand::kOutputJPEGQuality, "OutputJPEGQuality", Kind::kInteger, 0, 100, 80, false},
    {SaveCommand::kJPEGFormat, "JPEGFormat", Kind::kInteger, 0, 3, 0, false},
    {SaveCommand::kBMPCompression, "BMPCompression", Kind::kInteger, 0, 1, 0, false},
    {SaveCommand::kBMPType, "BMPType", Kind::kInteger, 0, 1, 0, false},
    {SaveCommand::kDeleteIterator, "DeleteIterator", Kind::kBoolean, 0, 0, 1, false},
};

}  // namespace

LoadCommand::LoadCommand() { Setup("LoadCommand", false); }

void LoadCommand::InitParameters() { AddParameters(kLoadParameters); }

// Decoding is not wired in yet.
int LoadCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

SaveCommand::SaveCommand() { Setup("SaveCommand", true); }

void SaveCommand::InitParameters() { AddParameters(kSaveParameters); }

// Encoding is not wired in yet.
int SaveCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }
