// The join page: the server makes the pupil's name a file name, tells when
// another pupil has it already, and gives the token that the lesson's page
// sends its lines with; the token stays in this browser. With a class list
// the page offers its names (typing filters them), and a join under a name
// already working waits until the teacher lets it in.
'use strict';

(function () {
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  const storage = window.kvertiStorage;  // kverti-storage.js
  const $ = (id) => document.getElementById(id);

  function lesson(joined) {
    const query = new URLSearchParams({ lesson: joined.lesson, protocol: joined.protocol, class: '' });
    window.location.href = 'index.html?' + query.toString();
  }

  const joined = storage.getJson(storage.keys.joined);
  if (joined && joined.token) {
    $('join-form').hidden = true;
    $('again').hidden = false;
    $('again-name').textContent = joined.name;
  }
  $('go-on').addEventListener('click', () => lesson(joined));
  $('someone-else').addEventListener('click', () => {
    storage.remove(storage.keys.joined);
    $('again').hidden = true;
    $('join-form').hidden = false;
  });

  // The class list, when the server has one: its names to pick, filtered
  // by what is typed; the class comes with the name picked.
  let roster = null;
  const folded = (text) => text.toLocaleLowerCase('ru').replace(/ё/g, 'е').replace(/\s+/g, ' ').trim();
  function showRoster() {
    const typed = folded($('name').value);
    const list = $('roster');
    list.replaceChildren();
    for (const entry of roster) {
      if (typed !== '' && !folded(entry.name).includes(typed)) continue;
      const item = document.createElement('li');
      const pick = document.createElement('button');
      pick.type = 'button';
      pick.textContent = entry.class ? entry.name + ', ' + entry.class : entry.name;
      pick.addEventListener('click', () => {
        $('name').value = entry.name;
        $('class').value = entry.class;
        showRoster();
        $('join').focus();
      });
      item.appendChild(pick);
      list.appendChild(item);
    }
  }
  // The class of the list's one entry of the typed name.
  function rosterClass(name) {
    const same = roster.filter((entry) => folded(entry.name) === folded(name));
    return same.length === 1 ? same[0].class : $('class').value;
  }
  fetch('class.json').then((r) => r.json()).then((about) => {
    if (!Array.isArray(about.roster)) return;
    roster = about.roster;
    $('roster').hidden = false;
    $('class-label').style.display = 'none';  // the class comes with the name picked
    $('name').addEventListener('input', showRoster);
    showRoster();
  }).catch(() => { /* no list: names are typed */ });

  function joinedAs(answer) {
    const mine = { token: answer.token, name: answer.name, protocol: answer.protocol, lesson: answer.lesson };
    if (!storage.set(storage.keys.joined, JSON.stringify(mine))) throw new Error('the storage keeps nothing');
    storage.remove(storage.keys.answered);
    return mine;
  }

  // A join held for the teacher: asked again until the teacher lets it in.
  async function waitForTeacher(held) {
    $('join-form').hidden = true;
    $('message').textContent = t('Под этим именем в классе уже работают. Если это вы, но за другим компьютером, ' +
      'позовите учителя: он впустит вас со своей страницы. Страница ждёт…');
    for (;;) {
      await new Promise((resolve) => setTimeout(resolve, 2000));
      let response;
      try {
        response = await fetch('api/join', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                             body: JSON.stringify({ held }) });
      } catch (error) {
        continue;  // the network: asked again
      }
      if (response.status === 202) continue;
      if (response.ok) {
        lesson(joinedAs(await response.json()));
        return;
      }
      $('message').textContent = t('Учитель не впустил вас под этим именем. Обновите страницу и войдите снова.');
      $('join-form').hidden = false;
      return;
    }
  }

  $('join-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    $('join').disabled = true;
    try {
      const className = roster ? rosterClass($('name').value) : $('class').value;
      const response = await fetch('api/join', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: $('name').value, class: className }),
      });
      const answer = await response.json();
      if (response.status === 202) {
        waitForTeacher(answer.held);
        return;
      }
      if (!response.ok) {
        $('message').textContent = answer.not_listed
          ? t('Такого имени нет в списке класса. Выберите своё имя из списка; если его там нет, скажите учителю.')
          : response.status === 400
            ? t('Напишите фамилию и имя буквами.') : t('Войти не удалось: {0}', answer.error || response.status);
        return;
      }
      const mine = joinedAs(answer);
      if (answer.renamed) {
        // Two pupils of one name: the second is told the name of the protocol.
        $('join-form').hidden = true;
        $('message').textContent = t('Такое имя в классе уже есть. Ваш протокол называется «{0}»; ' +
          'скажите это учителю.', answer.name);
        const go = document.createElement('button');
        go.id = 'go-renamed';
        go.textContent = t('Понятно, начать урок');
        go.addEventListener('click', () => lesson(mine));
        $('message').after(go);
        return;
      }
      lesson(mine);
    } catch (error) {
      $('message').textContent = t('Нет связи с сервером класса. Попробуйте ещё раз.');
    } finally {
      $('join').disabled = false;
    }
  });
})();
