#include "batch/commands/copyfilecsscommands.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kCopyFileParameters[] = {
    {CopyFileCommand::kSrcFileName, "SrcFileName", Kind::kString, 0, 0, 0, true},
    {CopyFileCommand::kDestFileName, "DestFileName", Kind::kString, 0, 0, 0, true},
};

constexpr CommandParameterRow kGenerateCSSParameters[] = {
    {GenerateCSSCommand::kOutputFileName, "OutputFileName", Kind::kString, 0, 0, 0, true},
    {GenerateCSSCommand::kFontFamily, "FontFamily", Kind::kString, 0, 0, 0, true},
    {GenerateCSSCommand::kFontSize, "FontSize", Kind::kString, 0, 0, 0, true},
};

}  // namespace

CopyFileCommand::CopyFileCommand() { Setup("CopyFileCommand", true); }

void CopyFileCommand::InitParameters() { AddParameters(kCopyFileParameters); }

// The copy is not wired in yet.
int CopyFileCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

GenerateCSSCommand::GenerateCSSCommand() { Setup("GenerateCSSCommand", true); }

void GenerateCSSCommand::InitParameters() { AddParameters(kGenerateCSSParameters); }

// Writing the style sheet is not wired in yet.
int GenerateCSSCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }
