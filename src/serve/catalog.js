// The catalog's sections open and close in place, as the catalog window's tree does: a
// section's entries are asked of the API when it is first opened. Without the script each
// section is a link to its own listing.
(function () {
  'use strict';
  var root = document.querySelector('ul.catalog');
  if (!root || !window.fetch) {
    return;
  }
  var api = root.getAttribute('data-api');
  var pages = root.getAttribute('data-pages');

  var entry = function (child) {
    var item = document.createElement('li');
    var link = document.createElement('a');
    link.textContent = child.title;
    if (child.section) {
      link.href = pages + '?node=' + child.node;
      link.className = 'folder';
      link.setAttribute('data-node', child.node);
      link.setAttribute('aria-expanded', 'false');
      item.appendChild(link);
      var count = document.createElement('span');
      count.className = 'section';
      count.textContent = ' (' + child.children + ')';
      item.appendChild(count);
    } else {
      link.href = child.address;
      item.appendChild(link);
    }
    return item;
  };

  var open = function (link) {
    var item = link.parentNode;
    var shown = item.querySelector('ul');
    if (shown) {
      var expanded = link.getAttribute('aria-expanded') === 'true';
      shown.hidden = expanded;
      link.setAttribute('aria-expanded', expanded ? 'false' : 'true');
      return;
    }
    var node = link.getAttribute('data-node');
    fetch(api + '?node=' + node)
      .then(function (answer) { return answer.ok ? answer.json() : null; })
      .then(function (answer) {
        if (!answer || item.querySelector('ul')) {
          return;
        }
        var list = document.createElement('ul');
        answer.children.forEach(function (child) { list.appendChild(entry(child)); });
        if (answer.children.length < answer.count) {
          var more = document.createElement('li');
          var next = document.createElement('a');
          next.href = pages + '?node=' + node + '&offset=' + answer.children.length;
          next.textContent = 'Дальше';
          more.appendChild(next);
          list.appendChild(more);
        }
        item.appendChild(list);
        link.setAttribute('aria-expanded', 'true');
      })
      .catch(function () { window.location.href = link.href; });
  };

  root.addEventListener('click', function (event) {
    var link = event.target.closest('a.folder');
    if (!link || event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0) {
      return;
    }
    event.preventDefault();
    open(link);
  });
}());
