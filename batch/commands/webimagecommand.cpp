#include "batch/commands/webimagecommand.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kWebImageParameters[] = {
    {WebImageCommand::kSrcPath, "SrcPath", Kind::kString, 0, 0, 0, true},
    {WebImageCommand::kTargetPath, "TargetPath", Kind::kString, 0, 0, 0, true},
    {WebImageCommand::kRotationAngle, "RotationAngle", Kind::kInteger, 0, 360, 0, true},
    {WebImageCommand::kTargetWidth, "TargetWidth", Kind::kInteger, 1, 8192, 800, true},
    {WebImageCommand::kTargetHeight, "TargetHeight", Kind::kInteger, 1, 8192, 600, true},
    {WebImageCommand::kJpegFormat, "JpegFormat", Kind::kInteger, 0, 3, 0, true},
    {WebImageCommand::kJpegQuality, "JpegQuality", Kind::kInteger, 0, 100, 80, true},
    {WebImageCommand::kResizeImages, "ResizeImages", Kind::kBoolean, 0, 0, 0, true},
    // The maximum is "all bits set" (stored as -1).
    {WebImageCommand::kImageInfoData, "ImageInfoData", Kind::kInteger, 0, 0xFFFFFFFF, 0, true},
};

}  // namespace

WebImageCommand::WebImageCommand() { Setup("WebImageCommand", true); }

void WebImageCommand::InitParameters() { AddParameters(kWebImageParameters); }

// The gallery picture work is not wired in yet.
int WebImageCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }
