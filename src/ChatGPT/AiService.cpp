/*
 * Keeps one set of AI settings and hands each client a callback that reads it, instead of a copy.
 * Clients also hold raw pointers to the network manager and the device, so the service has to
 * outlive them.
 */
#include "ChatGPT/AiService.h"

#include "engine/core/Device.h"
#include "engine/core/DeviceTls.h"

#include <QNetworkAccessManager>

AiService::AiService(engine::Device &device) : m_device(device)
{
    load({});
}

AiService::~AiService() = default;

void AiService::setSettings(engine::ai::AiSettings settings)
{
    m_settings = std::move(settings);
    m_device.log().info(m_settings.describe());
}

void AiService::load(const engine::ai::AiSettings::Overrides &overrides)
{
    QStringList errors;
    engine::ai::AiSettings s =
        engine::ai::AiSettings::load(overrides, QProcessEnvironment::systemEnvironment(), m_device.dataDir(), &errors);
    // Problems found while loading are only logged; whatever settings came back are still applied.
    for (const QString &e : errors) {
        m_device.log().warning(e);
    }
    setSettings(std::move(s));
}

std::unique_ptr<engine::ai::ChatCompletionClient> AiService::makeClient()
{
    // Created with the first client and reused by later ones.
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    auto client = std::make_unique<engine::ai::ChatCompletionClient>(
        m_network.get(), [this]() { return m_settings; }, m_device.poster(), &m_device.log());
    client->setTrust([device = &m_device] { return engine::DeviceTls::of(*device).trust(); });
    return client;
}
