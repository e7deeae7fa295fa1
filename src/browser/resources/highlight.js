// Marks the words of a search in the page: whole words, or fragments wherever they stand.
// Letter case is ignored and Е and Ё are one letter. Called with (words, fragments); the
// page's file is not touched, only what is shown. Returns the number of marks.
(function (words, fragments) {
    'use strict';
    var escape = function (word) {
        return word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/[еёЕЁ]/g, '[еёЕЁ]');
    };
    var alternatives = words.filter(function (w) { return w.length > 0; }).map(escape);
    if (alternatives.length === 0)
        return 0;
    // Longest first, so that a longer word wins over its own beginning.
    alternatives.sort(function (a, b) { return b.length - a.length; });
    var body = '(' + alternatives.join('|') + ')';
    var pattern = fragments ? new RegExp(body, 'giu')
                            : new RegExp('(?<![\\p{L}\\p{N}])' + body + '(?![\\p{L}\\p{N}])', 'giu');
    var skip = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEXTAREA: 1, MARK: 1 };
    var walker = document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_TEXT, {
        acceptNode: function (node) {
            for (var p = node.parentNode; p; p = p.parentNode) {
                if (skip[p.nodeName])
                    return NodeFilter.FILTER_REJECT;
            }
            return NodeFilter.FILTER_ACCEPT;
        }
    });
    var nodes = [];
    while (walker.nextNode())
        nodes.push(walker.currentNode);
    var marks = [];
    nodes.forEach(function (node) {
        var text = node.nodeValue;
        pattern.lastIndex = 0;
        var match, last = 0, parts = null;
        while ((match = pattern.exec(text)) !== null) {
            if (match[0].length === 0) {
                pattern.lastIndex++;
                continue;
            }
            parts = parts || document.createDocumentFragment();
            parts.appendChild(document.createTextNode(text.slice(last, match.index)));
            var mark = document.createElement('mark');
            mark.className = 'lexarium-hit';
            mark.textContent = match[0];
            parts.appendChild(mark);
            marks.push(mark);
            last = match.index + match[0].length;
        }
        if (parts) {
            parts.appendChild(document.createTextNode(text.slice(last)));
            node.parentNode.replaceChild(parts, node);
        }
    });
    if (!document.getElementById('lexarium-hit-style')) {
        var style = document.createElement('style');
        style.id = 'lexarium-hit-style';
        style.textContent = 'mark.lexarium-hit{background:#ffe866;color:inherit;border-radius:2px}' +
                            'mark.lexarium-hit.lexarium-current{background:#ff9c3a}';
        (document.head || document.documentElement).appendChild(style);
    }
    window.lexariumHits = { marks: marks, current: -1 };
    window.lexariumStep = function (backward) {
        var hits = window.lexariumHits;
        if (!hits || hits.marks.length === 0)
            return 0;
        if (hits.current >= 0)
            hits.marks[hits.current].classList.remove('lexarium-current');
        var n = hits.marks.length;
        hits.current = hits.current < 0 ? (backward ? n - 1 : 0) : (hits.current + (backward ? n - 1 : 1)) % n;
        var mark = hits.marks[hits.current];
        mark.classList.add('lexarium-current');
        mark.scrollIntoView({ block: 'center' });
        return hits.current + 1;
    };
    window.lexariumStep(false);
    return marks.length;
})
