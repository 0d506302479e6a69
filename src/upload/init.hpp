/*
 * Declares the command that links a folder to a project.
 */
#pragma once

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::upload {

Status initProject(Context& ctx, const commands::CommandLine& args);

}  // namespace vesk::upload
