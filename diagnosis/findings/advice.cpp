#include "advice.h"

#include "safetext.h"

namespace {

enum class Kind { Error, Warning, Info, Message };

struct Entry
{
    const char *code;
    Kind kind;
    const char *text;   // UTF-8
};

// Findings first, in the order a run meets them; then the window's and the
// early ends' messages.
const Entry catalogue[] = {
    // Delegation and the ISP's view.
    {"not-delegated", Kind::Error, "Домен не делегирован. Обычно это означает что он свободен или истек. Либо владелец не указал NS сервера."},
    {"zone-no-answer", Kind::Error, "Не удалось получить иформацию о домене, хотя он делегирован. Обычно это означает, что зона удалена. Попробуйте привязать домен."},
    {"dns-no-answer", Kind::Error, "Нет ответа от DNS сервера. Либо DNS сервер не доступен, либо у вас отсутствует подключение к интернету."},
    {"dns-no-server", Kind::Error, "На компьютере не настроен DNS сервер. Проверьте настройки сетевого подключения."},
    {"ns-cache-stale", Kind::Warning, "NS записи на сервере вашего интернет-провайдера отличаются от действительных. Возможно вы недавно переделегировали домен.\nПроблема в кеше DNS. Нужно подождать пока он обновится."},
    {"a-cache-stale", Kind::Warning, "A запись на сервере вашего интернет-провайдера отличается от действительной. Возможно вы недавно ее изменяли. Проблема в кеше DNS. Нужно подождать пока он обновится."},

    // Every name server, each address, and DNSSEC.
    {"ns-no-answer", Kind::Error, "DNS сервер %1 (%2) не отвечает. Часть посетителей не сможет открыть сайт."},
    {"ns-not-authoritative", Kind::Error, "DNS сервер %1 (%2) не обслуживает зону %3. Добавьте домен на этот сервер или уберите его из списка DNS серверов у регистратора."},
    // Servers that resolvers treat otherwise than the zone's own.
    {"ns-not-aa", Kind::Warning, "DNS-сервер %1 (%2) отвечает о зоне %3 без признака авторитетного ответа (AA). Большинство провайдеров такие ответы примут, но это ошибка настройки сервера."},
    {"ns-recursive", Kind::Warning, "DNS-сервер %1 (%2) — это рекурсивный DNS-сервер, а не сервер зоны %3. Уберите его из списка DNS-серверов домена."},
    {"ns-empty-reply", Kind::Warning, "DNS-сервер %1 (%2) отвечает пустыми ответами без записи SOA."},
    {"ns-no-edns", Kind::Warning, "DNS-сервер %1 (%2) не поддерживает EDNS. Современные DNS-серверы провайдеров могут не получить от него ответ."},
    {"ns-no-tcp", Kind::Warning, "DNS-сервер %1 (%2) не отвечает по TCP. Большие ответы (например, ключи DNSSEC) до посетителей не дойдут."},
    {"ns-no-ipv4", Kind::Error, "У DNS-серверов зоны %1 нет IPv4-адресов: посетители без IPv6 не откроют сайт."},
    {"zone-unusable", Kind::Error, "Ни один DNS-сервер зоны %1 не отвечает так, как этого ждут DNS-серверы провайдеров, поэтому у многих посетителей сайт не откроется. Укажите у регистратора DNS-серверы, которые обслуживают зону."},
    {"soa-serial-differs", Kind::Warning, "DNS серверы отдают разные версии зоны (%1). Изменения ещё не дошли до всех серверов или один из них не обновляется."},
    {"ns-parent-differs", Kind::Warning, "Список DNS серверов у регистратора (%1) не совпадает со списком в самой зоне (%2). Исправьте список у регистратора или в зоне."},
    {"glue-differs", Kind::Warning, "У регистратора для %1 указан адрес %2, а в зоне — %3."},
    {"ds-without-dnskey", Kind::Error, "У регистратора включён DNSSEC (есть запись DS), но зона не подписана. Провайдеры, которые проверяют DNSSEC, не откроют сайт. Удалите DS у регистратора или подпишите зону."},
    {"ds-no-match", Kind::Error, "Ключ DNSSEC у регистратора не совпадает с ключами зоны. Провайдеры, которые проверяют DNSSEC, не откроют сайт. Обновите запись DS у регистратора. Запись для регистратора: %2."},

    // DNSSEC validated from the root, as validating resolvers do.
    {"dnssec-expired", Kind::Error, "Подписи DNSSEC зоны %1 истекли %2. Провайдеры и публичные DNS-серверы, которые проверяют DNSSEC, не откроют сайт. Зону нужно переподписать: обратитесь в техническую поддержку «Орвена»."},
    {"dnssec-not-yet-valid", Kind::Error, "Подписи DNSSEC зоны %1 начнут действовать только %2. Провайдеры, которые проверяют DNSSEC, до этого времени не откроют сайт."},
    {"dnssec-expiring", Kind::Warning, "Подписи DNSSEC зоны %1 истекают %2. Если их не обновить, сайт перестанет открываться у провайдеров, которые проверяют DNSSEC."},
    {"dnssec-key-not-signing", Kind::Error, "Ключ DNSSEC, указанный у регистратора (DS с номером %2), есть в зоне %1, но не подписывает её ключи. Провайдеры, которые проверяют DNSSEC, не откроют сайт. Обновите запись DS у регистратора или подпишите ключи зоны этим ключом."},
    {"dnssec-bad-signature", Kind::Error, "Подпись DNSSEC записей %2 зоны %1 неверна. Провайдеры, которые проверяют DNSSEC, не откроют сайт."},
    {"dnssec-missing-signature", Kind::Error, "Записи %2 зоны %1 не подписаны, хотя DNSSEC для зоны включён. Провайдеры, которые проверяют DNSSEC, не откроют сайт."},
    {"dnssec-no-denial", Kind::Error, "Родительская зона %1 не доказывает, что записи DS нет: проверяющие провайдеры сочтут домен поддельным."},

    // The hosting network.
    {"ns-unresolvable", Kind::Error, "Имя DNS-сервера %1 не находится в DNS: посетители не получат от него ответа. Исправьте имя сервера у регистратора."},
    {"ns-foreign", Kind::Warning, "Для Вашего домена указан DNS сервер %1, который не является DNS сервером хостинга «Орвена»."},
    {"ns-elsewhere", Kind::Warning, "Возможно Ваш домен размещен на другом хостинге. Вы можете перенести домен на хостинг «Орвена», если захотите."},
    {"whois-failed", Kind::Warning, "Не удалось проверить, принадлежит ли адрес %1 сети «Орвена»: сервер WHOIS не ответил. Повторите проверку позже."},
    {"a-foreign", Kind::Warning, "Для Вашего сайта указана A запись на ip адрес(%1), который не является ip адресом хостинга «Орвена»."},
    {"a-elsewhere", Kind::Warning, "Возможно Ваш сайт размещен на другом хостинге. Если это не так, то проверьте A записи вашего домена. Возможно они неверные."},

    // Address records.
    {"no-address", Kind::Error, "На Вашем домене отсутствуют A и CNAME записи. Это означает что сайт не будет доступен для посетителей."},
    {"a-many", Kind::Warning, "На Вашем домене присутствуют более одной A записи. Это может приводить к ошибкам в работе сайта. Если Вам не нужно более одной A записи, то скорее всего это ошибка и лишние записи нужно удалить."},
    {"cname-many", Kind::Warning, "На Вашем домене присутствуют более одной CNAME записи. Это может приводить к ошибкам в работе сайта. Если Вам не нужно более одной CNAME записи, то скорее всего это ошибка и лишние записи нужно удалить."},
    {"a-and-cname", Kind::Warning, "На Вашем домене присутствуют и A и CNAME записи. Скорее всего это ошибка и CNAME запись нужно удалить."},
    // The other of the domain and www.domain.
    {"www-missing", Kind::Warning, "Имя www.%1 не находится в DNS: посетители, которые набирают адрес с www, не откроют сайт. Добавьте для www запись A или CNAME."},
    {"apex-missing", Kind::Warning, "Имя %1 без www не находится в DNS: посетители, которые набирают адрес без www, не откроют сайт. Добавьте для %1 запись A."},
    // A row of the other name's checks whose text does not name it: %1 the name.
    {"other-name-row", Kind::Message, "%1: %2"},

    // The web server.
    {"http-refused", Kind::Error, "Веб-сервер сайта %1 не принимает соединения. Обратитесь в техническую поддержку «Орвена»."},
    {"http-timeout", Kind::Error, "Веб-сервер сайта %1 не ответил за 15 секунд. Обратитесь в техническую поддержку «Орвена»."},
    {"http-host-not-found", Kind::Error, "Имя %1 не находится в DNS, поэтому браузер не откроет сайт."},
    {"http-failed", Kind::Error, "Веб-сервер сайта %1 не дал ответа. Обратитесь в техническую поддержку «Орвена»."},
    {"http-forbidden", Kind::Error, "Веб-сервер отвечает «доступ запрещён» (403). Проверьте права на файлы и наличие главной страницы (index)."},
    {"http-not-found", Kind::Error, "Веб-сервер не нашёл главную страницу (404). Загрузите файлы сайта в папку домена."},
    {"http-server-error", Kind::Error, "Сайт отвечает ошибкой %1: сбой в работе скриптов сайта или базы данных. Посмотрите журнал ошибок в панели «Орвена»."},
    {"http-status", Kind::Error, "Веб-сервер ответил кодом %1 вместо 200."},
    {"http-no-location", Kind::Error, "Ваш сайт выдает неверные заголовки при редиректе. Обратитесь к разработчикам."},
    {"http-redirect-loop", Kind::Error, "Сайт перенаправляет по кругу: больше 10 перенаправлений."},
    {"http-chain-slow", Kind::Error, "Сайт отвечает на перенаправления слишком медленно: за 30 секунд браузер так и не дошёл до страницы."},
    {"http-redirect-unsupported", Kind::Error, "Сайт перенаправляет посетителей на адрес %1, который браузер не откроет как страницу."},

    // This computer's clock against the web server's (its Date header).
    {"clock-off", Kind::Warning, "Часы на этом компьютере расходятся с точным временем на %1. Из-за этого сайты с HTTPS и DNSSEC могут не открываться. Настройте синхронизацию времени."},

    // What only the customer's computer can see: when the ISP's old copy
    // expires, a hosts-file line, the site at every address, AAAA.
    {"aaaa-cache-stale", Kind::Warning, "AAAA запись на сервере вашего интернет-провайдера отличается от действительной. Возможно вы недавно ее изменяли. Проблема в кеше DNS. Нужно подождать пока он обновится."},
    {"aaaa-foreign", Kind::Warning, "Для Вашего сайта указана AAAA запись на IPv6 адрес(%1), который не является адресом хостинга «Орвена». Посетители с IPv6 попадут на другой сервер."},
    {"aaaa-elsewhere", Kind::Warning, "Возможно Ваш сайт размещен на другом хостинге. Если это не так, то проверьте AAAA записи вашего домена. Возможно они неверные."},
    {"hosts-file-entry", Kind::Warning, "На этом компьютере в файле hosts (%1) для %2 указан адрес %3, поэтому сайт открывается у вас не с того сервера, что у всех. Удалите эту строку, если она больше не нужна."},
    {"address-unexplained", Kind::Warning, "Этот компьютер получает для %1 адрес %2, которого нет в DNS (возможно, его подставляет антивирус, VPN или прокси)."},
    {"site-new-address-answers", Kind::Info, "По новому адресу %1 сайт отвечает (код %2), но ваш провайдер пока направляет вас на старый адрес %3."},
    {"site-new-address-fails", Kind::Error, "По новому адресу %1 сайт не отвечает (%2), а ваш провайдер пока направляет вас на старый адрес %3."},
    {"site-address-fails", Kind::Error, "Сайт не отвечает по адресу %1 — часть посетителей его не увидит."},
    // Appended (after a blank) to a cache warning: %1 local time, %2 duration.
    {"cache-expiry", Kind::Message, "Старая запись перестанет выдаваться примерно в %1 (через %2)."},
    {"duration-minutes", Kind::Message, "%1 мин"},
    {"duration-hours", Kind::Message, "%1 ч"},
    {"duration-hours-minutes", Kind::Message, "%1 ч %2 мин"},
    // HTTPS and its certificate: %1 the host (with ":port" when not 443),
    // dates as DD.MM.YYYY in local time.
    {"tls-expired", Kind::Error, "Сертификат HTTPS сайта %1 истёк %2. Посетители видят предупреждение браузера вместо сайта. Продлите сертификат."},
    {"tls-not-yet-valid", Kind::Error, "Сертификат HTTPS сайта %1 начнёт действовать только %2. Проверьте дату выпуска сертификата и часы на этом компьютере."},
    {"tls-name-mismatch", Kind::Error, "Сертификат HTTPS выдан для %2, а не для %1. Выпустите сертификат, в который входит имя %1."},
    {"tls-untrusted", Kind::Error, "Сертификат HTTPS сайта %1 выдан не доверенным центром сертификации. Браузеры его не примут: установите сертификат от признанного центра."},
    {"tls-chain-incomplete", Kind::Error, "Сервер сайта %1 не отдаёт промежуточный сертификат. Часть браузеров и программ не откроют сайт. Установите полную цепочку сертификатов."},
    {"tls-handshake", Kind::Error, "Сервер сайта %1 не смог установить защищённое соединение: %2."},
    // The site's name in a certificate row about one of several addresses.
    {"tls-host-at-address", Kind::Message, "%1 (адрес %2)"},
    {"tls-expiring", Kind::Warning, "Сертификат HTTPS сайта %1 истекает %2 (через %3 дн.). Продлите его заранее."},
    {"tls-renewal-overdue", Kind::Warning, "Сертификат HTTPS сайта %1 действует до %2, но такие сертификаты обычно продлеваются автоматически заранее, а этот не продлён: похоже, автоматическое продление не работает. Проверьте его в панели «Орвена»."},
    {"https-missing", Kind::Warning, "HTTPS для сайта не настроен: браузеры показывают посетителям «Не защищено». Выпустите бесплатный сертификат в панели «Орвена»."},
    {"https-timeout", Kind::Warning, "Сайт по HTTPS не отвечает за 15 секунд: браузеры, которые открывают сайты по HTTPS, не дождутся страницы. Обратитесь в техническую поддержку «Орвена»."},
    {"caa-blocks", Kind::Warning, "Запись CAA домена %1 разрешает выпуск сертификатов только %2, поэтому бесплатный сертификат «Орвена» не будет выпущен или продлён. Добавьте в CAA %3."},
    // The domain's registration at its registry: %2 as DD.MM.YYYY, local time.
    {"domain-expiring", Kind::Warning, "Регистрация домена %1 заканчивается %2 (через %3 дн.). Продлите домен у регистратора, иначе сайт перестанет открываться."},
    {"domain-expired", Kind::Error, "Регистрация домена %1 закончилась %2. Сайт может перестать открываться в любой момент; домен освободится %3. Продлите домен у регистратора."},
    // %3 of domain-expired when the registry names no free date.
    {"domain-free-soon", Kind::Message, "вскоре"},

    // The view from the hosting's data centre (the check service) and from
    // public resolvers, beside this computer's.
    {"remote-ok-local-fails", Kind::Error, "Из дата-центра «Орвена» сайт открывается (код %1), а с этого компьютера — нет (%2). Сайт работает: вероятно, ваш IP-адрес %3 заблокирован на сервере (например, после нескольких неверных паролей) или доступ к сайту ограничивает ваш провайдер. Отправьте этот отчёт в техническую поддержку."},
    {"local-page-differs", Kind::Warning, "С этого компьютера по адресу сайта открывается не та страница, что из дата-центра (%1 вместо %2): возможно, доступ к сайту ограничивает ваш провайдер."},
    {"tls-intercepted", Kind::Warning, "Сертификат сайта на этом компьютере подменён (выдан «%1»): его проверяет антивирус, прокси или фильтр вашей сети. Сайт при этом исправен."},
    {"client-address", Kind::Info, "Ваш IP-адрес, каким его видит «Орвена»: %1. Назовите его поддержке, если сайт не открывается только у вас."},
    {"isp-dns-down", Kind::Error, "DNS-сервер вашего интернет-провайдера (%1) не отвечает, поэтому сайты у вас не открываются. Сам сайт %2 работает. Перезагрузите роутер или укажите в настройках сети другой DNS-сервер, например %3."},
    {"public-dns-blocked", Kind::Info, "Ваша сеть не пропускает DNS-запросы к внешним серверам (например, %1). Это не ошибка сайта."},
    {"outbound-dns-blocked", Kind::Warning, "Ваша сеть не пропускает DNS-запросы напрямую к серверам интернета, поэтому проверка шла через DNS-сервер провайдера и часть проверок не выполнена."},
    // Appended (after a blank) to a cache warning when the public resolvers
    // already give the new record: %1 their names.
    {"cache-public-fresh", Kind::Message, "У публичных DNS-серверов (%1) уже новая запись: можно указать их в настройках сети, не дожидаясь обновления."},

    // What the DNS and WHOIS clients report by code (their error signals):
    // a question nobody answered in time.
    {"dns-timeout", Kind::Message, "Таймаут при попытке соединения с DNS сервером. Возможно у Вашего интернет-провайдера "
                                   "технические проблемы. Или нет подключения к интернету."},
    {"whois-timeout", Kind::Message, "Таймаут при попытке соединения с WHOIS сервером. Возможно Вы не подключены к интернету. "
                                     "Или удаленный сервер не отвечает."},

    // The report and the window.
    {"report-ok", Kind::Message, "Проблем не выявлено"},
    {"verdict-ok", Kind::Message, "Проблем не выявлено!"},
    {"verdict-problems", Kind::Message, "Обнаружены проблемы."},
    {"verdict-stopped", Kind::Message, "Проверка остановлена."},
    {"button-start", Kind::Message, "Проверить"},
    {"button-stop", Kind::Message, "Стоп"},
    {"button-start-name", Kind::Message, "Проверить сайт"},
    {"button-stop-name", Kind::Message, "Остановить проверку"},
    {"box-title", Kind::Message, "Ошибка"},
    {"input-empty", Kind::Message, "Введите домен"},
    {"input-invalid", Kind::Message, "Неверный URL"},
    {"input-ip-address", Kind::Message, "Введите имя домена сайта, а не IP-адрес."},
    {"input-bad-character", Kind::Message, "Имя домена не может содержать «%1»."},
    {"input-bad-label", Kind::Message, "Части имени домена не могут быть пустыми или начинаться и заканчиваться дефисом."},
    {"input-one-label", Kind::Message, "Введите полное имя домена, например example.ru."},
    {"input-too-long", Kind::Message, "Слишком длинное имя домена."},
    {"dns-dialog-action", Kind::Message, "Проверка DNS записей…"},
    // The phases of a run and what each does now, as the window's progress
    // list shows them; titles by the phase's id ("phase-<id>").
    {"phase-delegation", Kind::Message, "Делегирование домена и NS записи у провайдера"},
    {"phase-name-servers", Kind::Message, "Каждый DNS сервер зоны и DNSSEC"},
    {"phase-ns-hosting", Kind::Message, "DNS серверы в сети «Орвена»"},
    {"phase-address-views", Kind::Message, "A записи и кеш провайдера"},
    {"phase-aaaa-views", Kind::Message, "AAAA записи и кеш провайдера"},
    {"phase-local-resolution", Kind::Message, "Адрес сайта на этом компьютере"},
    {"phase-address-records", Kind::Message, "Записи A и CNAME, адрес сайта"},
    {"phase-aaaa-records", Kind::Message, "IPv6 адреса сайта в сети «Орвена»"},
    {"phase-web", Kind::Message, "Веб-сервер"},
    {"phase-site-addresses", Kind::Message, "Сайт по каждому адресу"},
    {"phase-public-resolvers", Kind::Message, "Публичные DNS серверы"},
    {"phase-remote", Kind::Message, "Сайт из дата-центра «Орвена»"},
    {"phase-other-name", Kind::Message, "Второе имя сайта (с www или без): DNS и веб-сервер"},
    {"phase-domain-records", Kind::Message, "Регистрация домена и записи CAA"},
    {"phase-state-waiting", Kind::Message, "ожидает"},
    {"phase-state-running", Kind::Message, "идёт"},
    {"phase-state-passed", Kind::Message, "пройден"},
    {"phase-state-warning", Kind::Message, "есть предупреждения"},
    {"phase-state-error", Kind::Message, "есть ошибки"},
    {"step-roots", Kind::Message, "Спрашиваю корневые DNS серверы…"},
    {"step-provider", Kind::Message, "Спрашиваю DNS сервер провайдера %1…"},
    {"step-name-servers", Kind::Message, "Опрашиваю каждый DNS сервер зоны %1…"},
    {"step-ns-address", Kind::Message, "Ищу адрес DNS сервера %1…"},
    {"step-whois", Kind::Message, "Проверяю адрес %1 в базе RIPE…"},
    {"step-records", Kind::Message, "Проверяю A и CNAME записи…"},
    {"step-http", Kind::Message, "Запрашиваю сайт…"},
    {"step-http-name", Kind::Message, "Запрашиваю сайт %1…"},
    {"step-other-name", Kind::Message, "Проверяю записи DNS имени %1…"},
    {"step-registration", Kind::Message, "Узнаю у регистратуры, до какого числа оплачен домен %1…"},
    {"step-local", Kind::Message, "Узнаю, какой адрес сайта видит этот компьютер…"},
    {"step-site-address", Kind::Message, "Запрашиваю сайт по адресу %1…"},
    {"step-redirect", Kind::Message, "Перехожу по перенаправлению на %1…"},
    {"step-public-resolvers", Kind::Message, "Спрашиваю публичные DNS серверы…"},
    {"step-remote", Kind::Message, "Проверяю сайт из дата-центра «Орвена»…"},
    {"progress-elapsed", Kind::Message, "%1 с"},
    {"progress-list-name", Kind::Message, "Этапы проверки"},
    {"progress-step-name", Kind::Message, "Текущий шаг проверки"},
    {"progress-elapsed-name", Kind::Message, "Секунд с начала проверки"},

    // The DNS records dialog: the line above the response tree, the tree's
    // sections, and why a query gave no response.
    {"dialog-waiting", Kind::Message, "Жду ответа…"},
    {"dialog-stopping", Kind::Message, "Останавливаю запрос…"},
    {"dialog-stopped", Kind::Message, "Запрос остановлен."},
    {"dialog-no-response", Kind::Message, "Ответ не получен."},
    {"dialog-no-provider-server", Kind::Message, "В настройках компьютера не указан DNS сервер провайдера, поэтому запрос не отправлен."},
    {"dialog-no-hosting-server", Kind::Message, "Не удалось определить адрес DNS сервера «Орвена» (%1), поэтому запрос не отправлен. "
                                                "Проверьте подключение к интернету."},
    {"dialog-walk-failed", Kind::Message, "Не удалось получить ответ, спускаясь от корневых DNS серверов: "
                                          "ни один сервер на пути не дал пригодного ответа."},
    {"dialog-server-failed", Kind::Message, "DNS сервер %1 не дал пригодного ответа."},
    {"dialog-section-questions", Kind::Message, "Запросы"},
    {"dialog-section-answer", Kind::Message, "Секция ответа"},
    {"dialog-section-authority", Kind::Message, "Секция авторитета"},
    {"dialog-section-additional", Kind::Message, "Дополнительная секция"},
    {"dialog-section-extended-errors", Kind::Message, "Расширенные коды ошибок (EDE)"},
    // %1 the response code's mnemonic (with its meaning), %2 the flags set.
    {"dialog-code-line", Kind::Message, "Код ответа: %1 · Флаги: %2"},
    {"dialog-no-flags", Kind::Message, "нет"},
    // A few words on the codes a user meets (RFC 1035 4.1.1).
    {"dialog-rcode-noerror", Kind::Message, "ответ получен"},
    {"dialog-rcode-formerr", Kind::Message, "сервер не понял запрос"},
    {"dialog-rcode-servfail", Kind::Message, "сбой на сервере"},
    {"dialog-rcode-nxdomain", Kind::Message, "такого имени нет"},
    {"dialog-rcode-notimp", Kind::Message, "запрос не поддерживается"},
    {"dialog-rcode-refused", Kind::Message, "сервер отказался отвечать"},

    // Sharing the report.
    {"button-copy-name", Kind::Message, "Копировать итог, советы и журнал"},
    {"button-save", Kind::Message, "Сохранить…"},
    {"button-save-name", Kind::Message, "Сохранить итог, советы и журнал в файл"},
    {"save-dialog-title", Kind::Message, "Сохранить отчёт"},
    {"save-filter-text", Kind::Message, "Текстовый файл (*.txt)"},
    {"save-filter-html", Kind::Message, "Веб-страница (*.html *.htm)"},
    {"save-failed", Kind::Message, "Не удалось сохранить файл %1: %2"},
    // The report bundle: the whole run, for support, saved and opened again.
    {"save-filter-bundle", Kind::Message, "Отчёт для поддержки (*.orvena.json)"},
    {"open-dialog-title", Kind::Message, "Открыть отчёт"},
    {"open-failed", Kind::Message, "Не удалось открыть отчёт %1: %2"},
    // Above the verdict of an opened report: %1 when it was made, DD.MM.YYYY HH:MM local time.
    {"report-opened", Kind::Message, "Открыт отчёт от %1"},
    {"report-file-title", Kind::Message, "Проверка сайта %1"},
    {"report-file-log", Kind::Message, "Технический журнал"},
    {"domain-tooltip", Kind::Message, "Адрес сайта, например orvena.ru.\n"
                                      "Записи DNS домена можно посмотреть отдельно: Ctrl+D или пункт "
                                      "«Проверка DNS записей…» в меню правой кнопки мыши на окне."},
};

const Entry *find(const QString &code)
{
    for (const Entry &entry : catalogue) {
        if (code == QLatin1String(entry.code))
            return &entry;
    }
    return nullptr;
}

} // namespace

QString Finding::severityName(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return QStringLiteral("error");
    case Severity::Warning:
        return QStringLiteral("warning");
    case Severity::Info:
        break;
    }
    return QStringLiteral("info");
}

namespace Advice {

QString text(const QString &code, const QStringList &args)
{
    const Entry *entry = find(code);
    if (!entry)
        return QString();
    // One scan of the template: a value that itself holds "%2" is never
    // filled again (plain substitution, no field width).
    const QString pattern = QString::fromUtf8(entry->text);
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= args.size()) {
                // A value may come from outside (a redirect's target, a
                // name from DNS): nothing in it may hide or rewrite the row.
                result += SafeText::forDisplay(args.at(n - 1));
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

bool has(const QString &code)
{
    return find(code) != nullptr;
}

bool isFinding(const QString &code)
{
    const Entry *entry = find(code);
    return entry && entry->kind != Kind::Message;
}

Finding::Severity severity(const QString &code)
{
    const Entry *entry = find(code);
    if (entry && entry->kind == Kind::Warning)
        return Finding::Severity::Warning;
    if (entry && entry->kind == Kind::Info)
        return Finding::Severity::Info;
    return Finding::Severity::Error;
}

Finding finding(const QString &code, const QVariantMap &facts, const QStringList &args)
{
    Finding f;
    f.severity = severity(code);
    f.code = code;
    f.advice = text(code, args);
    f.facts = facts;
    return f;
}

QStringList codes()
{
    QStringList all;
    for (const Entry &entry : catalogue)
        all << QString::fromLatin1(entry.code);
    return all;
}

} // namespace Advice
