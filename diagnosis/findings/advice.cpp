#include "advice.h"

#include "safetext.h"

#include <QRegularExpression>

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
    {"not-delegated", Kind::Error, "Домен не делегирован. Обычно это означает, что он свободен или срок его регистрации истёк, либо владелец не указал DNS-серверы (записи NS) у регистратора. Проверьте у регистратора, что домен оплачен, и укажите в нём DNS-серверы «Орвена» (их имена есть в панели «Орвена»)."},
    {"zone-no-answer", Kind::Error, "Не удалось получить информацию о домене, хотя он делегирован. Обычно это означает, что зона удалена с DNS-серверов. Привяжите домен заново в панели «Орвена» и проверьте, что у регистратора указаны DNS-серверы «Орвена»."},
    {"dns-no-answer", Kind::Error, "Нет ответа от DNS-сервера. Либо DNS-сервер недоступен, либо у вас нет подключения к интернету."},
    {"dns-no-server", Kind::Error, "На компьютере не настроен DNS-сервер. Проверьте настройки сетевого подключения."},
    {"ns-cache-stale", Kind::Warning, "Записи NS на DNS-сервере вашего интернет-провайдера отличаются от действительных. Возможно, вы недавно переделегировали домен.\nПроблема в кеше DNS: нужно подождать, пока он обновится."},
    {"a-cache-stale", Kind::Warning, "Запись A на DNS-сервере вашего интернет-провайдера отличается от действительной. Возможно, вы недавно её изменили. Проблема в кеше DNS: нужно подождать, пока он обновится."},

    // Every name server, each address, and DNSSEC.
    {"ns-no-answer", Kind::Error, "DNS-сервер %1 (%2) не отвечает. Часть посетителей не сможет открыть сайт."},
    {"ns-not-authoritative", Kind::Error, "DNS-сервер %1 (%2) не обслуживает зону %3. Добавьте домен на этот сервер или уберите его из списка DNS-серверов у регистратора."},
    // Servers that resolvers treat otherwise than the zone's own.
    {"ns-not-aa", Kind::Warning, "DNS-сервер %1 (%2) отвечает о зоне %3 без признака авторитетного ответа (AA). Большинство интернет-провайдеров примут такие ответы, но это ошибка настройки сервера."},
    {"ns-recursive", Kind::Warning, "DNS-сервер %1 (%2) — это рекурсивный DNS-сервер, а не сервер зоны %3. Уберите его из списка DNS-серверов домена."},
    {"ns-empty-reply", Kind::Warning, "DNS-сервер %1 (%2) присылает пустые ответы без записи SOA."},
    {"ns-no-edns", Kind::Warning, "DNS-сервер %1 (%2) не поддерживает EDNS. Современные DNS-серверы интернет-провайдеров могут не получить от него ответа."},
    {"ns-no-tcp", Kind::Warning, "DNS-сервер %1 (%2) не отвечает по TCP. Большие ответы (например, ключи DNSSEC) до посетителей не дойдут."},
    {"ns-lame-for-type", Kind::Warning, "DNS-сервер %1 (%2) отвечает о зоне %3, но на запросы записей %4 отсылает к другим серверам вместо ответа. DNS-серверы провайдеров, которые спросят его, могут не получить записи %4 сайта."},
    {"ns-no-ipv4", Kind::Error, "У DNS-серверов зоны %1 нет IPv4-адресов: посетители без IPv6 не откроют сайт."},
    {"zone-unusable", Kind::Error, "Ни один DNS-сервер зоны %1 не отвечает так, как этого ждут DNS-серверы провайдеров, поэтому у многих посетителей сайт не откроется. Укажите у регистратора DNS-серверы, которые обслуживают зону."},
    {"soa-serial-differs", Kind::Warning, "DNS-серверы отдают разные версии зоны (%1). Изменения ещё не дошли до всех серверов, или один из них не обновляется."},
    {"ns-parent-differs", Kind::Warning, "Список DNS-серверов у регистратора (%1) не совпадает со списком в самой зоне (%2). Исправьте список у регистратора или в зоне."},
    {"glue-differs", Kind::Warning, "У регистратора для %1 указан адрес %2, а в зоне — %3."},
    {"ds-without-dnskey", Kind::Error, "У регистратора включён DNSSEC (есть запись DS), но зона не подписана. Провайдеры, которые проверяют DNSSEC, не откроют сайт. Удалите DS у регистратора или подпишите зону."},
    {"ds-no-match", Kind::Error, "Ключ DNSSEC у регистратора не совпадает с ключами зоны. Провайдеры, которые проверяют DNSSEC, не откроют сайт. Обновите запись DS у регистратора. Запись для регистратора: %2."},

    // The findings about one name server, worded for its owner
    // (ServerOwners): support mends a server of the hosting's, the customer
    // a foreign one at the registrar. %1 the server, %2 its address, %3 the
    // zone, %4 the record type (ns-lame-for-type).
    {"ns-no-answer-hosting", Kind::Message, "DNS-сервер «Орвены» %1 (%2) не отвечает. Посетители получают ответ от других серверов, но медленнее. Сообщите в поддержку «Орвена», если это повторяется."},
    {"ns-no-answer-foreign", Kind::Message, "DNS-сервер %1 (%2) не отвечает. Часть посетителей не сможет открыть сайт. Этот сервер не принадлежит «Орвене»: попросите его владельца проверить сервер или уберите сервер из списка DNS-серверов домена у регистратора."},
    {"ns-not-authoritative-hosting", Kind::Message, "DNS-сервер «Орвены» %1 (%2) не обслуживает зону %3. Добавьте домен в панели «Орвена»; если он там уже есть, сообщите об этом в поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"ns-not-authoritative-foreign", Kind::Message, "DNS-сервер %1 (%2) не обслуживает зону %3. Этот сервер не принадлежит «Орвене»: добавьте домен на этот сервер у его владельца или уберите сервер из списка DNS-серверов домена у регистратора."},
    {"ns-not-aa-hosting", Kind::Message, "DNS-сервер «Орвены» %1 (%2) отвечает о зоне %3 без признака авторитетного ответа (AA). Большинство интернет-провайдеров примут такие ответы, но это ошибка настройки сервера. Сообщите об этом в поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"ns-not-aa-foreign", Kind::Message, "DNS-сервер %1 (%2) отвечает о зоне %3 без признака авторитетного ответа (AA). Большинство интернет-провайдеров примут такие ответы, но это ошибка настройки сервера. Этот сервер не принадлежит «Орвене»: попросите его владельца исправить настройку или уберите сервер из списка DNS-серверов домена у регистратора."},
    {"ns-recursive-hosting", Kind::Message, "DNS-сервер «Орвены» %1 (%2) отвечает как рекурсивный DNS-сервер, а не как сервер зоны %3. Сообщите об этом в поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"ns-recursive-foreign", Kind::Message, "DNS-сервер %1 (%2) — это рекурсивный DNS-сервер, а не сервер зоны %3. Уберите его из списка DNS-серверов домена у регистратора."},
    {"ns-empty-reply-hosting", Kind::Message, "DNS-сервер «Орвены» %1 (%2) присылает пустые ответы без записи SOA. Сообщите об этом в поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"ns-empty-reply-foreign", Kind::Message, "DNS-сервер %1 (%2) присылает пустые ответы без записи SOA. Этот сервер не принадлежит «Орвене»: попросите его владельца исправить настройку или уберите сервер из списка DNS-серверов домена у регистратора."},
    {"ns-no-edns-hosting", Kind::Message, "DNS-сервер «Орвены» %1 (%2) не поддерживает EDNS. Современные DNS-серверы интернет-провайдеров могут не получить от него ответа. Сообщите об этом в поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"ns-no-edns-foreign", Kind::Message, "DNS-сервер %1 (%2) не поддерживает EDNS. Современные DNS-серверы интернет-провайдеров могут не получить от него ответа. Этот сервер не принадлежит «Орвене»: попросите его владельца исправить настройку или уберите сервер из списка DNS-серверов домена у регистратора."},
    {"ns-no-tcp-hosting", Kind::Message, "DNS-сервер «Орвены» %1 (%2) не отвечает по TCP. Большие ответы (например, ключи DNSSEC) до посетителей не дойдут. Сообщите об этом в поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"ns-no-tcp-foreign", Kind::Message, "DNS-сервер %1 (%2) не отвечает по TCP. Большие ответы (например, ключи DNSSEC) до посетителей не дойдут. Этот сервер не принадлежит «Орвене»: попросите его владельца исправить настройку или уберите сервер из списка DNS-серверов домена у регистратора."},
    {"ns-lame-for-type-hosting", Kind::Message, "DNS-сервер «Орвены» %1 (%2) отвечает о зоне %3, но на запросы записей %4 отсылает к другим серверам вместо ответа. DNS-серверы провайдеров, которые спросят его, могут не получить записи %4 сайта. Сообщите об этом в поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"ns-lame-for-type-foreign", Kind::Message, "DNS-сервер %1 (%2) отвечает о зоне %3, но на запросы записей %4 отсылает к другим серверам вместо ответа. DNS-серверы провайдеров, которые спросят его, могут не получить записи %4 сайта. Этот сервер не принадлежит «Орвене»: попросите его владельца исправить настройку или уберите сервер из списка DNS-серверов домена у регистратора."},

    // DNSSEC validated from the root, as validating resolvers do.
    {"dnssec-expired", Kind::Error, "Подписи DNSSEC зоны %1 истекли %2. Провайдеры и публичные DNS-серверы, которые проверяют DNSSEC, не откроют сайт. Зону нужно переподписать: обратитесь в техническую поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"dnssec-not-yet-valid", Kind::Error, "Подписи DNSSEC зоны %1 начнут действовать только %2. Провайдеры, которые проверяют DNSSEC, до этого времени не откроют сайт."},
    {"dnssec-expiring", Kind::Warning, "Подписи DNSSEC зоны %1 истекают %2. Если их не обновить, сайт перестанет открываться у провайдеров, которые проверяют DNSSEC."},
    {"dnssec-key-not-signing", Kind::Error, "Ключ DNSSEC, указанный у регистратора (DS с номером %2), есть в зоне %1, но не подписывает её ключи. Провайдеры, которые проверяют DNSSEC, не откроют сайт. Обновите запись DS у регистратора или подпишите ключи зоны этим ключом."},
    {"dnssec-bad-signature", Kind::Error, "Подпись DNSSEC записей %2 зоны %1 неверна. Провайдеры, которые проверяют DNSSEC, не откроют сайт."},
    {"dnssec-missing-signature", Kind::Error, "Записи %2 зоны %1 не подписаны, хотя DNSSEC для зоны включён. Провайдеры, которые проверяют DNSSEC, не откроют сайт."},
    {"dnssec-no-denial", Kind::Error, "Родительская зона %1 не доказывает, что записи DS нет: провайдеры, которые проверяют DNSSEC, сочтут ответы о домене поддельными и не откроют сайт."},

    // The hosting network.
    {"ns-unresolvable", Kind::Error, "Имя DNS-сервера %1 не найдено в DNS: посетители не получат от него ответа. Исправьте имя сервера у регистратора."},
    {"ns-foreign", Kind::Warning, "Для вашего домена указан DNS-сервер %1, который не является DNS-сервером хостинга «Орвена»."},
    {"ns-elsewhere", Kind::Warning, "Возможно, ваш домен размещён на другом хостинге. Вы можете перенести домен на хостинг «Орвена», если захотите."},
    {"whois-failed", Kind::Warning, "Не удалось проверить, принадлежит ли адрес %1 сети «Орвена»: сервер WHOIS не ответил. Повторите проверку позже."},
    {"a-foreign", Kind::Warning, "Для вашего сайта указана запись A с IP-адресом %1, который не является IP-адресом хостинга «Орвена»."},
    {"a-elsewhere", Kind::Warning, "Возможно, ваш сайт размещён на другом хостинге. Если это не так, проверьте записи A вашего домена: возможно, они неверные."},

    // Address records.
    {"no-address", Kind::Error, "У вашего домена нет записей A и CNAME. Это означает, что сайт недоступен для посетителей."},
    {"a-many", Kind::Warning, "У вашего домена больше одной записи A. Это может приводить к ошибкам в работе сайта. Если вам не нужно больше одной записи A, то, скорее всего, это ошибка, и лишние записи нужно удалить."},
    {"cname-many", Kind::Warning, "У вашего домена больше одной записи CNAME. Это может приводить к ошибкам в работе сайта. Если вам не нужно больше одной записи CNAME, то, скорее всего, это ошибка, и лишние записи нужно удалить."},
    {"a-and-cname", Kind::Warning, "У вашего домена есть и записи A, и запись CNAME. Скорее всего, это ошибка, и запись CNAME нужно удалить."},
    // The other of the domain and www.domain.
    {"www-missing", Kind::Warning, "Имя www.%1 не найдено в DNS: посетители, которые набирают адрес с www, не откроют сайт. Добавьте для www запись A или CNAME."},
    {"apex-missing", Kind::Warning, "Имя %1 без www не найдено в DNS: посетители, которые набирают адрес без www, не откроют сайт. Добавьте для %1 запись A."},
    // A row of the other name's checks whose text does not name it: %1 the name.
    {"other-name-row", Kind::Message, "%1: %2"},

    // The web server.
    {"http-refused", Kind::Error, "Веб-сервер сайта %1 не принимает соединения. Обратитесь в техническую поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"http-timeout", Kind::Error, "Веб-сервер сайта %1 не ответил за 15 с. Обратитесь в техническую поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"http-host-not-found", Kind::Error, "Имя %1 не найдено в DNS, поэтому браузер не откроет сайт."},
    {"http-failed", Kind::Error, "Веб-сервер сайта %1 не дал ответа. Обратитесь в техническую поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"http-forbidden", Kind::Error, "Веб-сервер отвечает «доступ запрещён» (403). Проверьте права на файлы и наличие главной страницы (index)."},
    {"http-not-found", Kind::Error, "Веб-сервер не нашёл главную страницу (404). Загрузите файлы сайта в папку домена."},
    {"http-server-error", Kind::Error, "Сайт отвечает ошибкой %1: сбой в работе скриптов сайта или базы данных. Посмотрите журнал ошибок в панели «Орвена»."},
    {"http-status", Kind::Error, "Веб-сервер ответил кодом %1 вместо 200."},
    {"http-no-location", Kind::Error, "Ваш сайт отдаёт неверные заголовки при перенаправлении (нет заголовка Location). Обратитесь к разработчикам сайта."},
    {"http-redirect-loop", Kind::Error, "Сайт перенаправляет по кругу: больше 10 перенаправлений."},
    {"http-chain-slow", Kind::Error, "Сайт отвечает на перенаправления слишком медленно: за 30 с браузер так и не дошёл до страницы."},
    {"http-redirect-unsupported", Kind::Error, "Сайт перенаправляет посетителей на адрес %1, который браузер не откроет как страницу."},
    // Begins a row about a page the site's redirects led to (another name
    // or port): %1 the site, %2 where it sends visitors.
    {"redirect-lead", Kind::Message, "Сайт %1 перенаправляет на %2."},
    // tls-expired of the site redirected to: %1 the site, %2 where it sends
    // visitors, %3 that site's host, %4 the certificate's end (DD.MM.YYYY).
    {"tls-expired-redirected", Kind::Message, "Сайт %1 перенаправляет на %2, а у того сайта истёк сертификат HTTPS (%4). Посетители видят предупреждение браузера вместо сайта. Продлите сертификат сайта %3 или перенаправляйте посетителей на адрес с действующим сертификатом."},
    {"proxy-failed", Kind::Error, "Прокси-сервер %1, указанный в настройках этого компьютера, не пропускает запросы к сайту (%2). Браузер тоже не откроет сайт; проверьте настройки прокси."},

    // This computer's clock against the web server's (its Date header).
    {"clock-off", Kind::Warning, "Часы на этом компьютере расходятся с точным временем на %1. Из-за этого сайты с HTTPS и DNSSEC могут не открываться. Настройте синхронизацию времени."},

    // What only the customer's computer can see: when the ISP's old copy
    // expires, a hosts-file line, the site at every address, AAAA.
    {"aaaa-cache-stale", Kind::Warning, "Запись AAAA на DNS-сервере вашего интернет-провайдера отличается от действительной. Возможно, вы недавно её изменили. Проблема в кеше DNS: нужно подождать, пока он обновится."},
    {"aaaa-foreign", Kind::Warning, "Для вашего сайта указана запись AAAA с IPv6-адресом %1, который не является адресом хостинга «Орвена». Посетители с IPv6 попадут на другой сервер."},
    {"aaaa-elsewhere", Kind::Warning, "Возможно, ваш сайт размещён на другом хостинге. Если это не так, проверьте записи AAAA вашего домена: возможно, они неверные."},
    {"hosts-file-entry", Kind::Warning, "На этом компьютере в файле hosts (%1) для %2 указан адрес %3, поэтому сайт открывается у вас не с того сервера, что у всех. Удалите эту строку, если она больше не нужна."},
    {"address-unexplained", Kind::Warning, "Этот компьютер получает для %1 адрес %2, которого нет в DNS (возможно, его подставляет антивирус, VPN или прокси)."},
    {"site-new-address-answers", Kind::Info, "По новому адресу %1 сайт отвечает (код %2), но ваш интернет-провайдер пока направляет вас на старый адрес %3."},
    {"site-new-address-fails", Kind::Error, "По новому адресу %1 сайт не отвечает, а ваш интернет-провайдер пока направляет вас на старый адрес %3. Когда интернет-провайдер обновит запись, сайт у вас перестанет открываться: проверьте веб-сервер по новому адресу."},
    {"site-address-fails", Kind::Error, "Сайт не отвечает по адресу %1 — часть посетителей его не увидит."},
    // Rows that stand for several findings of one cause (Report::rows).
    {"site-no-address", Kind::Error, "У домена %1 нет записей A и CNAME, поэтому его имя не найдено в DNS и браузер не откроет сайт. Добавьте запись A с IP-адресом сайта."},
    {"ns-foreign-elsewhere", Kind::Warning, "Для вашего домена указан DNS-сервер %1, который не является DNS-сервером хостинга «Орвена». Возможно, домен размещён на другом хостинге; вы можете перенести его на хостинг «Орвена», если захотите."},
    {"ns-foreign-elsewhere-many", Kind::Warning, "Для вашего домена указаны DNS-серверы %1, которые не являются DNS-серверами хостинга «Орвена». Возможно, домен размещён на другом хостинге; вы можете перенести его на хостинг «Орвена», если захотите."},
    {"a-foreign-elsewhere", Kind::Warning, "Для вашего сайта указана запись A с IP-адресом %1, который не является IP-адресом хостинга «Орвена». Возможно, сайт размещён на другом хостинге; если это не так, исправьте запись A вашего домена."},
    {"a-foreign-elsewhere-many", Kind::Warning, "Для вашего сайта указаны записи A с IP-адресами %1, которые не являются IP-адресами хостинга «Орвена». Возможно, сайт размещён на другом хостинге; если это не так, исправьте записи A вашего домена."},
    {"aaaa-foreign-elsewhere", Kind::Warning, "Для вашего сайта указана запись AAAA с IPv6-адресом %1, который не является адресом хостинга «Орвена»: посетители с IPv6 попадут на другой сервер. Возможно, сайт размещён на другом хостинге; если это не так, исправьте запись AAAA вашего домена."},
    {"aaaa-foreign-elsewhere-many", Kind::Warning, "Для вашего сайта указаны записи AAAA с IPv6-адресами %1, которые не являются адресами хостинга «Орвена»: посетители с IPv6 попадут на другой сервер. Возможно, сайт размещён на другом хостинге; если это не так, исправьте записи AAAA вашего домена."},
    // %1 the name, %2 the local time (HH:MM) the ISP's last copy expires.
    {"cache-absence-domain", Kind::Error, "Домен %1 начал работать недавно, а DNS-сервер вашего интернет-провайдера ещё помнит, что его не было, и будет помнить примерно до %2. До тех пор сайт у вас не откроется, хотя у посетителей других интернет-провайдеров он, возможно, уже открывается. Исправлять ничего не нужно: подождите."},
    {"cache-absence-address", Kind::Error, "Запись A для %1 добавлена недавно, а DNS-сервер вашего интернет-провайдера ещё помнит, что её не было, и будет помнить примерно до %2. До тех пор сайт у вас не откроется, хотя у посетителей других интернет-провайдеров он, возможно, уже открывается. Исправлять ничего не нужно: подождите."},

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
    {"tls-untrusted", Kind::Error, "Сертификат HTTPS сайта %1 выдан недоверенным центром сертификации. Браузеры его не примут: установите сертификат от признанного центра."},
    {"tls-chain-incomplete", Kind::Error, "Сервер сайта %1 не отдаёт промежуточный сертификат. Часть браузеров и программ не откроют сайт. Установите полную цепочку сертификатов."},
    {"tls-old-protocol", Kind::Error, "Сервер сайта %1 поддерживает только устаревший протокол TLS 1.0 или 1.1, браузеры его не принимают. Включите TLS 1.2 и 1.3."},
    {"tls-handshake", Kind::Error, "Сервер сайта %1 не смог установить защищённое соединение (подробности — в техническом журнале). Обратитесь в техническую поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    // The site's name in a certificate row about one of several addresses.
    {"tls-host-at-address", Kind::Message, "%1 (адрес %2)"},
    {"tls-expiring", Kind::Warning, "Сертификат HTTPS сайта %1 истекает %2 (через %3 дн.). Продлите его заранее."},
    {"tls-renewal-overdue", Kind::Warning, "Сертификат HTTPS сайта %1 действует до %2, но такие сертификаты обычно продлеваются автоматически заранее, а этот не продлён: похоже, автоматическое продление не работает. Проверьте его в панели «Орвена»."},
    {"https-missing", Kind::Warning, "HTTPS для сайта не настроен: браузеры показывают посетителям «Не защищено». Выпустите бесплатный сертификат в панели «Орвена»."},
    {"https-timeout", Kind::Warning, "Сайт по HTTPS не отвечает за 15 с: браузеры, которые открывают сайты по HTTPS, не дождутся страницы. Обратитесь в техническую поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"caa-blocks", Kind::Warning, "Запись CAA домена %1 разрешает выпуск сертификатов только %2, поэтому бесплатный сертификат «Орвена» не будет выпущен или продлён. Добавьте в CAA %3."},
    // The domain's registration at its registry: %2 as DD.MM.YYYY, local time.
    {"domain-expiring", Kind::Warning, "Регистрация домена %1 заканчивается %2 (через %3 дн.). Продлите домен у регистратора, иначе сайт перестанет открываться."},
    {"domain-expired", Kind::Error, "Регистрация домена %1 закончилась %2. Сайт может перестать открываться в любой момент; домен освободится %3. Продлите домен у регистратора."},
    // %3 of domain-expired when the registry names no free date.
    {"domain-free-soon", Kind::Message, "вскоре"},

    // The view from the hosting's data centre (the check service) and from
    // public resolvers, beside this computer's.
    {"remote-ok-local-fails", Kind::Error, "Из дата-центра «Орвена» сайт открывается (код %1), а с этого компьютера — нет (%2). Сайт работает: вероятно, ваш IP-адрес %3 заблокирован на сервере (например, после нескольких неверных паролей) или доступ к сайту ограничивает ваш интернет-провайдер. Отправьте этот отчёт в техническую поддержку «Орвена» (кнопка «Написать в поддержку»)."},
    {"local-page-differs", Kind::Warning, "С этого компьютера по адресу сайта открывается не та страница, что из дата-центра (%1 вместо %2): возможно, доступ к сайту ограничивает ваш интернет-провайдер."},
    {"tls-intercepted", Kind::Warning, "Сертификат сайта на этом компьютере подменён (выдан «%1»): его проверяет антивирус, прокси или фильтр вашей сети. Сайт при этом исправен."},
    {"client-address", Kind::Info, "Ваш IP-адрес, каким его видит «Орвена»: %1. Сообщите его в техническую поддержку, если сайт не открывается только у вас."},
    {"isp-dns-down", Kind::Error, "DNS-сервер вашего интернет-провайдера (%1) не отвечает, поэтому сайты у вас не открываются. Сам сайт %2 работает. Перезагрузите роутер или укажите в настройках сети другой DNS-сервер, например %3."},
    {"public-dns-blocked", Kind::Info, "Ваша сеть не пропускает DNS-запросы к внешним серверам (например, %1). Это не ошибка сайта."},
    {"outbound-dns-blocked", Kind::Warning, "Ваша сеть не пропускает DNS-запросы напрямую к серверам интернета, поэтому проверка шла через DNS-сервер интернет-провайдера и часть проверок не выполнена."},
    // What this computer got, in remote-ok-local-fails (%2): the status, or
    // none (the backend's words stay in the facts and the log).
    {"remote-local-status", Kind::Message, "код %1"},
    {"remote-local-no-answer", Kind::Message, "нет ответа"},
    // Appended (after a blank) to a cache warning when the public resolvers
    // already give the new record: %1 their names.
    {"cache-public-fresh", Kind::Message, "У публичных DNS-серверов (%1) уже новая запись: можно указать их в настройках сети, не дожидаясь обновления."},

    // What the DNS and WHOIS clients report by code (their error signals):
    // a question nobody answered in time.
    {"dns-timeout", Kind::Message, "Нет ответа от DNS-сервера. Возможно, у вашего интернет-провайдера технические проблемы или нет подключения к интернету."},
    {"whois-timeout", Kind::Message, "Нет ответа от сервера WHOIS. Возможно, вы не подключены к интернету или сервер не отвечает."},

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
    {"window-title", Kind::Message, "Помощник «Орвена»"},
    {"window-title-domain", Kind::Message, "%1 — Помощник «Орвена»"},
    // The window's headline: %1 the domain, %2 the check's local time (HH:MM).
    {"headline-ok", Kind::Message, "%1 — проблем не выявлено · %2"},
    {"headline-problems", Kind::Message, "%1 — обнаружены проблемы · %2"},
    {"headline-undiagnosed", Kind::Message, "%1 — проверить не удалось · %2"},
    {"headline-stopped", Kind::Message, "%1 — проверка остановлена · %2"},
    {"findings-name", Kind::Message, "Найденные проблемы и советы"},
    {"log-section-title", Kind::Message, "Технический журнал для поддержки"},
    {"log-section-name", Kind::Message, "Показать или скрыть технический журнал"},
    {"domain-placeholder", Kind::Message, "например, orvena.ru"},
    {"input-invalid-because", Kind::Message, "Неверный адрес сайта: %1"},
    {"input-empty", Kind::Message, "Введите домен"},
    {"input-invalid", Kind::Message, "Неверный адрес сайта"},
    {"input-ip-address", Kind::Message, "Введите имя домена сайта, а не IP-адрес."},
    {"input-bad-character", Kind::Message, "Имя домена не может содержать «%1»."},
    {"input-bad-label", Kind::Message, "Части имени домена не могут быть пустыми или начинаться и заканчиваться дефисом."},
    {"input-one-label", Kind::Message, "Введите полное имя домена, например example.ru."},
    {"input-too-long", Kind::Message, "Слишком длинное имя домена."},
    {"dns-dialog-action", Kind::Message, "Проверка записей DNS…"},
    // The phases of a run and what each does now, as the window's progress
    // list shows them; titles by the phase's id ("phase-<id>").
    {"phase-delegation", Kind::Message, "Делегирование домена и записи NS у интернет-провайдера"},
    {"phase-name-servers", Kind::Message, "Каждый DNS-сервер зоны и DNSSEC"},
    {"phase-ns-hosting", Kind::Message, "DNS-серверы в сети «Орвена»"},
    {"phase-address-views", Kind::Message, "Записи A и кеш интернет-провайдера"},
    {"phase-aaaa-views", Kind::Message, "Записи AAAA и кеш интернет-провайдера"},
    {"phase-local-resolution", Kind::Message, "Адрес сайта на этом компьютере"},
    {"phase-address-records", Kind::Message, "Записи A и CNAME, адрес сайта"},
    {"phase-aaaa-records", Kind::Message, "IPv6-адреса сайта в сети «Орвена»"},
    {"phase-web", Kind::Message, "Веб-сервер"},
    {"phase-site-addresses", Kind::Message, "Сайт по каждому адресу"},
    {"phase-public-resolvers", Kind::Message, "Публичные DNS-серверы"},
    {"phase-remote", Kind::Message, "Сайт из дата-центра «Орвена»"},
    {"phase-other-name", Kind::Message, "Второе имя сайта (с www или без): DNS и веб-сервер"},
    {"phase-domain-records", Kind::Message, "Регистрация домена и записи CAA"},
    {"phase-state-waiting", Kind::Message, "ожидает"},
    {"phase-state-running", Kind::Message, "идёт"},
    {"phase-state-passed", Kind::Message, "пройден"},
    {"phase-state-warning", Kind::Message, "есть предупреждения"},
    {"phase-state-error", Kind::Message, "есть ошибки"},
    {"step-roots", Kind::Message, "Спрашиваю корневые DNS-серверы…"},
    {"step-provider", Kind::Message, "Спрашиваю DNS-сервер интернет-провайдера %1…"},
    {"step-name-servers", Kind::Message, "Опрашиваю каждый DNS-сервер зоны %1…"},
    {"step-ns-address", Kind::Message, "Ищу адрес DNS-сервера %1…"},
    {"step-whois", Kind::Message, "Проверяю адрес %1 в базе RIPE…"},
    {"step-records", Kind::Message, "Проверяю записи A и CNAME…"},
    {"step-http", Kind::Message, "Жду ответа веб-сервера: %0 с из %1…"},
    {"step-http-name", Kind::Message, "Жду ответа веб-сервера сайта %2: %0 с из %1…"},
    {"step-other-name", Kind::Message, "Проверяю записи DNS имени %1…"},
    {"step-registration", Kind::Message, "Узнаю у регистратуры, до какого числа оплачен домен %1…"},
    {"step-local", Kind::Message, "Узнаю, какой адрес сайта видит этот компьютер…"},
    {"step-site-address", Kind::Message, "Запрашиваю сайт по адресу %1…"},
    // %0 is left for the window: the seconds the wait has lasted so far.
    {"step-ns-wait", Kind::Message, "Жду ответа DNS-сервера %1 (%2): %0 с из %3…"},
    {"step-redirect", Kind::Message, "Перехожу по перенаправлению на %1…"},
    {"step-public-resolvers", Kind::Message, "Спрашиваю публичные DNS-серверы…"},
    {"step-remote", Kind::Message, "Проверяю сайт из дата-центра «Орвена»…"},
    {"progress-elapsed", Kind::Message, "%1 с"},
    {"progress-list-name", Kind::Message, "Этапы проверки"},
    {"phase-stopped-here", Kind::Message, "%1 — проверка остановлена на этом этапе"},
    {"checklist-title", Kind::Message, "Этапы проверки:"},
    {"progress-step-name", Kind::Message, "Текущий шаг проверки"},
    {"progress-elapsed-name", Kind::Message, "Секунд с начала проверки"},

    // The DNS records dialog: the line above the response tree, the tree's
    // sections, and why a query gave no response.
    {"dialog-waiting", Kind::Message, "Жду ответа…"},
    {"dialog-stopping", Kind::Message, "Останавливаю запрос…"},
    {"dialog-stopped", Kind::Message, "Запрос остановлен."},
    {"dialog-no-response", Kind::Message, "Ответ не получен."},
    {"dialog-no-provider-server", Kind::Message, "В настройках компьютера не указан DNS-сервер интернет-провайдера, поэтому запрос не отправлен."},
    {"dialog-no-hosting-server", Kind::Message, "Не удалось определить адрес DNS-сервера «Орвена» (%1), поэтому запрос не отправлен. Проверьте подключение к интернету."},
    {"dialog-walk-failed", Kind::Message, "Не удалось получить ответ, спускаясь от корневых DNS-серверов: ни один сервер на пути не дал пригодного ответа."},
    {"dialog-server-failed", Kind::Message, "DNS-сервер %1 не дал пригодного ответа."},
    {"dialog-section-questions", Kind::Message, "Вопрос"},
    {"dialog-section-answer", Kind::Message, "Ответ"},
    {"dialog-section-authority", Kind::Message, "Полномочия"},
    {"dialog-section-additional", Kind::Message, "Дополнительно"},
    {"dialog-section-edns", Kind::Message, "EDNS"},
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
    // The DNSSEC line under the code line of an answer walked from the root:
    // %1 of secure the zones validated (". > test > signed.test"), of no-ds
    // the parent zone, of the unsupported ones the algorithm or digest type.
    {"dialog-dnssec-secure", Kind::Message, "DNSSEC: ответ подписан, подписи проверены от корня (%1)."},
    {"dialog-dnssec-no-ds", Kind::Message, "DNSSEC: зона не подписана (в зоне %1 нет записи DS для неё)."},
    {"dialog-dnssec-unsupported-algorithm", Kind::Message,
     "DNSSEC: алгоритм подписи %1 здесь не проверяется, ответ считается неподписанным."},
    {"dialog-dnssec-unsupported-digest", Kind::Message,
     "DNSSEC: тип хеша %1 записи DS здесь не проверяется, ответ считается неподписанным."},
    // %1 one of the faults below.
    {"dialog-dnssec-bogus", Kind::Message,
     "DNSSEC: проверка не пройдена: %1. DNS-серверы, которые проверяют DNSSEC, ответят SERVFAIL."},
    {"dialog-dnssec-indeterminate", Kind::Message, "DNSSEC: проверить не удалось: не все серверы цепочки ответили."},
    {"dialog-dnssec-no-crypto", Kind::Message, "DNSSEC: эта сборка программы не проверяет подписи."},
    {"dialog-dnssec-stopped", Kind::Message, "DNSSEC: проверка остановлена."},
    // The faults: %1 the records ("www.signed.test A") or the zone, %2 a
    // date (DD.MM.YYYY HH:MM local time) or the DS's key tag.
    {"dialog-dnssec-fault-expired", Kind::Message, "подпись записей %1 истекла %2"},
    {"dialog-dnssec-fault-not-yet-valid", Kind::Message, "подпись записей %1 начнёт действовать только %2"},
    {"dialog-dnssec-fault-key-not-signing", Kind::Message, "ключ DS с номером %2 не подписывает ключи зоны %1"},
    {"dialog-dnssec-fault-bad-signature", Kind::Message, "подпись записей %1 неверна"},
    {"dialog-dnssec-fault-missing-signature", Kind::Message, "записи %1 не подписаны"},
    {"dialog-dnssec-fault-no-denial", Kind::Message, "зона %1 не доказывает, что записи DS для %2 нет"},
    // Under each RRSIG of the tree: from its inception to its expiration,
    // DD.MM.YYYY HH:MM local time.
    {"dialog-rrsig-valid", Kind::Message, "Подпись действует с %1 по %2"},
    {"dialog-rrsig-expired", Kind::Message, "Подпись истекла %2 (действовала с %1)"},
    {"dialog-rrsig-not-yet-valid", Kind::Message, "Подпись начнёт действовать %1 (до %2)"},
    // The answer section of a reply without records for its question: %1
    // the type asked, %2 the name, %3 the response code (NOERROR).
    {"dialog-empty-answer", Kind::Message, "Записей %1 у %2 нет (ответ %3)"},
    // Under a DNSKEY row: %1 its key tag, %2 its algorithm ("ECDSAP256SHA256
    // (13)"), %3 of a key that is not a zone key its flags.
    {"dialog-dnskey-ksk", Kind::Message, "KSK, ключ подписи ключей: номер %1, алгоритм %2"},
    {"dialog-dnskey-zsk", Kind::Message, "ZSK, ключ подписи зоны: номер %1, алгоритм %2"},
    {"dialog-dnskey-other", Kind::Message, "Ключ не подписывает зону (флаги %3): номер %1, алгоритм %2"},
    // Under a DS row: %1 the key tag of the key it names, %2 the key's
    // algorithm, %3 the digest type ("SHA-256 (2)").
    {"dialog-ds-note", Kind::Message, "Для ключа с номером %1: алгоритм %2, хеш %3"},
    // After the code line of an answer: %1 milliseconds from question to
    // answer (the whole walk from the root), %2 the time of day it came.
    {"dialog-query-time", Kind::Message, "Ответ за %1 мс, получен в %2"},
    // A query without an answer: %1 the server (its name and address, or its
    // address), %2 the seconds the dialog waited ("5,0").
    {"dialog-server-silent", Kind::Message, "DNS-сервер %1 не ответил: ждал %2 с."},
    {"dialog-server-unreachable", Kind::Message, "DNS-сервер %1 недоступен: связаться с ним не удалось (через %2 с)."},
    {"dialog-server-malformed", Kind::Message, "DNS-сервер %1 прислал ответ, который не удалось разобрать (через %2 с)."},
    // A walk from the root that found no answer: %1 the last server asked,
    // %2 the seconds the whole walk took.
    {"dialog-walk-failed-at", Kind::Message, "Не удалось получить ответ, спускаясь от корневых DNS-серверов: ни один сервер на пути не дал пригодного ответа. Последним спрошен DNS-сервер %1, всего ждал %2 с."},
    // The section of a walk from the root under the answer: one row for each
    // server asked, its value %1 the server, %2 its response code or what
    // became of the question.
    {"dialog-section-path", Kind::Message, "Путь от корневых серверов"},
    {"dialog-path-step", Kind::Message, "%1: %2"},
    {"dialog-path-silent", Kind::Message, "нет ответа"},
    {"dialog-path-unreachable", Kind::Message, "недоступен"},
    {"dialog-path-malformed", Kind::Message, "ответ не разобран"},
    {"dialog-path-stopped", Kind::Message, "запрос остановлен"},
    // The response tree's context menu.
    {"dialog-copy-value", Kind::Message, "Копировать значение"},
    {"dialog-copy-response", Kind::Message, "Копировать весь ответ"},

    // Sharing the report.
    {"button-copy", Kind::Message, "Копировать"},
    {"button-support", Kind::Message, "Написать в поддержку"},
    {"button-support-name", Kind::Message, "Скопировать отчёт и открыть страницу поддержки"},
    {"support-tooltip", Kind::Message, "Копирует отчёт о проверке и открывает страницу технической поддержки «Орвена»: вставьте отчёт в обращение."},
    {"support-tooltip-copy", Kind::Message, "Копирует отчёт о проверке: вставьте его в обращение в техническую поддержку «Орвена»."},
    // The first lines of a copied or saved report, and each row's severity.
    {"report-head-domain", Kind::Message, "Сайт: %1"},
    {"report-head-time", Kind::Message, "Время проверки: %1 (%2), %3 UTC"},
    {"report-head-version", Kind::Message, "Программа: Помощник «Орвена» %1"},
    {"severity-error", Kind::Message, "Ошибка"},
    {"severity-warning", Kind::Message, "Предупреждение"},
    {"severity-info", Kind::Message, "Сведения"},
    // A card's tool tip: one line for each term its advice uses (Advice::termsIn).
    {"term-ns", Kind::Message, "NS — записи, которые называют DNS-серверы домена."},
    {"term-a", Kind::Message, "A — запись с IPv4-адресом сервера сайта."},
    {"term-aaaa", Kind::Message, "AAAA — запись с IPv6-адресом сервера сайта."},
    {"term-cname", Kind::Message, "CNAME — запись, которая отсылает к другому имени: адрес сайта берётся у него."},
    {"term-dnssec", Kind::Message, "DNSSEC — подпись записей DNS: провайдеры, которые её проверяют, отвергают неверно подписанные ответы."},
    {"term-ds", Kind::Message, "DS — запись у регистратора, по которой проверяют ключ DNSSEC зоны."},
    {"term-registrar", Kind::Message, "Регистратор — компания, у которой зарегистрирован домен и где указаны его DNS-серверы."},
    {"term-cache", Kind::Message, "Кеш — копия ответа DNS, которую DNS-сервер интернет-провайдера хранит и выдаёт до истечения её срока."},
    {"button-copy-name", Kind::Message, "Копировать отчёт: итог, советы и журнал"},
    {"button-save", Kind::Message, "Сохранить…"},
    {"button-save-name", Kind::Message, "Сохранить отчёт в файл: итог, советы и журнал"},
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
    {"domain-tooltip", Kind::Message, "Адрес сайта, например orvena.ru.\nЗаписи DNS домена можно посмотреть отдельно: Ctrl+D или пункт «Проверка записей DNS…» в меню правой кнопки мыши на окне."},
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

QString withSeconds(const QString &stepText, qint64 seconds)
{
    // The last one: a name quoted before it cannot move it.
    const qsizetype at = stepText.lastIndexOf(QLatin1String("%0"));
    if (at < 0)
        return stepText;
    return QString(stepText).replace(at, 2, QString::number(seconds));
}

QStringList termsIn(const QString &text)
{
    // A term is a whole word: "A" beside "AAAA" or inside "DNSSEC" is not
    // one, nor "ns" of a server's name (the record types in capitals only).
    struct Term
    {
        const char *pattern;
        const char *code;
        bool anyCase;
    };
    static const Term terms[] = {
        {"(?<![\\w-])NS(?![\\w])", "term-ns", false},
        {"(?<![\\w-])A(?![\\w])", "term-a", false},
        {"(?<![\\w-])AAAA(?![\\w])", "term-aaaa", false},
        {"(?<![\\w-])CNAME(?![\\w])", "term-cname", false},
        {"(?<![\\w-])DNSSEC(?![\\w])", "term-dnssec", false},
        {"(?<![\\w-])DS(?![\\w])", "term-ds", false},
        {"регистратор", "term-registrar", true},
        {"кеш", "term-cache", true},
    };
    QStringList lines;
    for (const Term &term : terms) {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (term.anyCase)
            options |= QRegularExpression::CaseInsensitiveOption;
        const QRegularExpression pattern(QString::fromUtf8(term.pattern), options);
        if (text.contains(pattern))
            lines << Advice::text(QLatin1String(term.code));
    }
    return lines;
}

} // namespace Advice
