#pragma once

// Which of the users' shaders run on the picture, and handing them to the presenter.

#include "settings/Settings.h"
#include "subtitles/subpic/SubPicInterfaces.h"

#include <optional>

/// The editor's choice of `label`: a single active shader is replaced by it, an empty label clears it, and a
/// combination of two or more stays. True when the list is to be applied again.
bool ChooseActiveShader(QStringList& active, const QString& label);

/// Clears the presenter's shaders and hands it those of `active` that `shaders` has, in order. The label of the first
/// that it refuses, after which it has none again.
std::optional<QString> ApplyShaderList(ISubPicAllocatorPresenter& presenter, const QStringList& active,
                                       const std::vector<PixelShaderSource>& shaders);
