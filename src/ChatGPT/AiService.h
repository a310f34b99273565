#pragma once

#include "engine/ai/AiSettings.h"
#include "engine/ai/ChatCompletionClient.h"

#include <memory>

class QNetworkAccessManager;

namespace engine {
class Device;
}

// The device's way to the chat-completion server: the settings (read once
// from the environment and the data folder's settings file; the app adds its
// command line) and the network access the clients share.
class AiService {
public:
    explicit AiService(engine::Device &device);
    ~AiService();

    const engine::ai::AiSettings &settings() const { return m_settings; }
    void setSettings(engine::ai::AiSettings settings);
    // Reloads from these command-line values, the environment and the files.
    void load(const engine::ai::AiSettings::Overrides &overrides);

    // User and assistant messages a question pool sends after the system
    // prompt (the benchmark compares with sending everything).
    int poolSentMessages = 6; // AIQuestionsPool::kSentMessages

    // A client whose replies reach the device's frame loop.
    std::unique_ptr<engine::ai::ChatCompletionClient> makeClient();

private:
    engine::Device &m_device;
    engine::ai::AiSettings m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
