/*
 * Builds the simulated UPS from the options. It loads the scenario if one is named and lets a
 * positive family override the scenario's. It picks the model directory (option, then the
 * scenario's, then the default) and reads that family's model file. If any step fails, it returns
 * null with `error` set.
 */
#include "tools/ptyups/SimulatedUps.h"

#include "simulator/SimScenario.h"
#include "support/config/CfgClass.h"
#include "support/system/FileTests.h"

#include <cstdio>

namespace cvx {
namespace ptyups {

std::unique_ptr<UpsSimulator> MakeSimulatedUps(const UpsOptions& options, uint64_t nowMs,
                                               std::string& error) {
    SimScenario scenario;
    if (!options.scenarioFile.empty() && !LoadScenario(options.scenarioFile, scenario, error))
        return nullptr;
    if (options.family > 0) scenario.setup.family = options.family;

    std::string dir = options.modelDir;
    if (dir.empty()) dir = scenario.modelDir.empty() ? options.defaultModelDir : scenario.modelDir;
    // Adds the trailing slash that the file name below is appended to; an empty directory stays
    // empty, so the file is looked up relative to the working directory.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    char name[32];
    // For example, family 3 gives "upscfg03.cfg".
    std::snprintf(name, sizeof name, "upscfg%02d.cfg", scenario.setup.family);
    std::string path = dir + name;

    CfgClass cfg;
    if (!FileExists(path) || !cfg.OpenReadOnly(path.c_str())) {
        error = path + ": the model description cannot be read";
        return nullptr;
    }
    SimModel model;
    bool ok = model.Read(cfg, scenario.setup.subModel);
    cfg.Close();
    if (!ok) {
        error = path + ": not a model description";
        return nullptr;
    }
    return std::unique_ptr<UpsSimulator>(new UpsSimulator(scenario.setup, model, nowMs));
}

} // namespace ptyups
} // namespace cvx
